/*
 * Draws scroll bars as a rounded thumb without arrow buttons, and puts itself on the scroll bars
 * of the host's window. The constructor takes the bars that already exist, and an event filter on
 * the application takes later ones. Sub-control rectangles, hit testing and painting all derive
 * from thumbRect(), so what is clicked matches the thumb's place on the track. Drawing and
 * geometry of other controls go on to the base style.
 */
#include "features/widgets/scroll_bar_style.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <algorithm>

namespace orbvane {
namespace {

// The thumb is to the track as the page is to the whole content, range + page. With a 200 px
// track, values 0 to 900 and a page of 100, that is 200 * 100 / 1000 = 20, raised to minThumb, 32.
// The thumb then travels over the other 168 px, so position 450 puts it at 84.
QRect thumbRect(const QStyleOptionSlider& bar)
{
    const bool horizontal = bar.orientation == Qt::Horizontal;
    const int length = horizontal ? bar.rect.width() : bar.rect.height();
    // In 64 bits, so that neither the range nor the product with the length overflows an int.
    const qint64 range = qint64(bar.maximum) - bar.minimum;
    const qint64 page = std::max(1, bar.pageStep);
    int size = range > 0 ? int(length * page / (range + page)) : length;
    // On a track shorter than minThumb the lower bound drops to the track's length, since
    // std::clamp needs a lower bound not above the upper.
    size = std::clamp(size, std::min(ScrollBarStyle::minThumb, length), length);
    // sliderPosition follows a drag even when tracking is off and the bar's value waits for the
    // release.
    const int start =
        QStyle::sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition, length - size, bar.upsideDown);
    if (horizontal)
        return {bar.rect.x() + start, bar.rect.y(), size, bar.rect.height()};
    return {bar.rect.x(), bar.rect.y() + start, bar.rect.width(), size};
}

} // namespace

// Over Fusion, whatever the desktop's style: the bar is drawn here whole.
ScrollBarStyle::ScrollBarStyle(QWidget& host)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), _host(&host)
{
    setObjectName(QStringLiteral("scrollBarStyle"));
    // Setting a style on a widget hands over no ownership, so the host owns this object.
    setParent(&host);
    qApp->installEventFilter(this);
    for (QScrollBar* bar : host.findChildren<QScrollBar*>())
        bar->setStyle(this);
}

ScrollBarStyle::~ScrollBarStyle()
{
    qApp->removeEventFilter(this);
}

int ScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return extent;
    case PM_ScrollBarSliderMin:
        return minThumb;
    case PM_ScrollView_ScrollBarSpacing:
    case PM_ScrollView_ScrollBarOverlap:
        return 0;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect ScrollBarStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                     const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || bar == nullptr)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    const QRect thumb = thumbRect(*bar);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const QRect& all = bar->rect;
    switch (sub) {
    case SC_ScrollBarGroove:
        return all;
    case SC_ScrollBarSlider:
        return thumb;
    // The two page areas fill what the thumb leaves. With the thumb on pixels 84 to 115 of 200,
    // the one before it has 84 px and the one after starts at 116 with 199 - 115 = 84. right() and
    // bottom() name the last pixel inside, hence the + 1 below.
    case SC_ScrollBarSubPage:
        return horizontal ? QRect(all.left(), all.top(), thumb.left() - all.left(), all.height())
                          : QRect(all.left(), all.top(), all.width(), thumb.top() - all.top());
    case SC_ScrollBarAddPage:
        return horizontal ? QRect(thumb.right() + 1, all.top(), all.right() - thumb.right(), all.height())
                          : QRect(all.left(), thumb.bottom() + 1, all.width(), all.bottom() - thumb.bottom());
    default:
        // No arrow buttons and no first/last buttons.
        return {};
    }
}

QStyle::SubControl ScrollBarStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                         const QPoint& pos, const QWidget* widget) const
{
    if (control != CC_ScrollBar)
        return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
    for (const SubControl sub : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage}) {
        if (subControlRect(control, option, sub, widget).contains(pos))
            return sub;
    }
    return SC_None;
}

void ScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                        const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || bar == nullptr)
        return QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (bar->maximum <= bar->minimum)
        return;
    const bool active =
        (bar->activeSubControls & SC_ScrollBarSlider) != 0 && (bar->state & (State_MouseOver | State_Sunken)) != 0;
    QColor thumb = bar->palette.color(active ? QPalette::WindowText : QPalette::Mid);
    if (active)
        thumb.setAlphaF(0.6F);
    // A thinner thumb inside the track, centred across it.
    const int inset = extent / 4;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    // Only the sides across the bar are drawn in: extent 10 gives an inset of 2, so a 10 px wide
    // bar shows a 6 px thumb with a radius of 3.
    const QRectF shape =
        QRectF(thumbRect(*bar))
            .adjusted(horizontal ? 0 : inset, horizontal ? inset : 0, horizontal ? 0 : -inset, horizontal ? -inset : 0);
    const qreal radius = std::min(shape.width(), shape.height()) / 2;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(thumb);
    painter->drawRoundedRect(shape, radius, radius);
    painter->restore();
}

int ScrollBarStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returnData) const
{
    // The context menu offers "Scroll here", "Top", ... in Qt's words only.
    if (hint == SH_ScrollBar_ContextMenu)
        return 0;
    // A left click on the track moves the thumb there instead of scrolling by a page.
    if (hint == SH_ScrollBar_LeftClickAbsolutePosition)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

bool ScrollBarStyle::eventFilter(QObject* watched, QEvent* event)
{
    // A page may be polished before it is placed in the window: the bar is
    // taken again as it shows.
    if ((event->type() == QEvent::Polish || event->type() == QEvent::Show) && _host) {
        // A bar that already has this style is left alone on later shows.
        if (auto* bar = qobject_cast<QScrollBar*>(watched);
            bar && bar->style() != this && bar->window() == _host->window())
            bar->setStyle(this);
    }
    return QProxyStyle::eventFilter(watched, event);
}

} // namespace orbvane
