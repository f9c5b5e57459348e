/*
 * Draws a dot or a count pill over a corner of another widget. setCount() and showDot() set _count
 * and _dot, then place() measures the label, sets the geometry and asks for a repaint, which reads
 * the same two fields. An event filter on the target runs place() again when the target is resized
 * or mirrored, and changeEvent() does so for a font or palette change.
 */
#include "features/widgets/app_badge.h"

#include "theme/theme_scope.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace orbvane {
namespace {

constexpr int kBadgeDotSize = 8;
constexpr int kBadgeCountHeight = 16;
constexpr int kBadgeCountPadding = 4;

} // namespace

AppBadge::AppBadge(QWidget& target) : QWidget(&target), _target(target)
{
    setObjectName(QStringLiteral("appBadge"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    target.installEventFilter(this);
}

void AppBadge::setCount(int count)
{
    _count = std::max(0, count);
    _dot = false;
    setVisible(_count > 0);
    place();
}

void AppBadge::showDot()
{
    _count = 0;
    _dot = true;
    show();
    place();
}

void AppBadge::setAccessibleText(const QString& text)
{
    setAccessibleName(text);
    _target.setAccessibleDescription(text);
}

QString AppBadge::label() const
{
    if (_dot || _count <= 0) {
        return {};
    }
    return _count > maxShownCount ? QStringLiteral("%1+").arg(maxShownCount) : QString::number(_count);
}

// On the top trailing corner, its middle over the corner of the 24-pixel
// icon of a 40-pixel button: inside the target, whose children it cannot
// leave.
void AppBadge::place()
{
    const QFont font = ThemeScope::of(this).font(TextRole::LabelSmall);
    QSize size(kBadgeDotSize, kBadgeDotSize);
    if (!_dot) {
        const int textWidth = QFontMetrics(font).horizontalAdvance(label());
        // The pill is at least as wide as it is high: a 6-pixel label gives max(16, 6 + 8) = 16, a
        // circle, and a 20-pixel label gives 28.
        size = QSize(std::max(kBadgeCountHeight, textWidth + 2 * kBadgeCountPadding), kBadgeCountHeight);
    }
    const int inset = _dot ? 6 : 2;
    // Worked out for left to right and mirrored below. On a 40-pixel target a dot starts at 40 - 8
    // - 6 = 26 and a 16-pixel pill at 40 - 16 - 2 = 22; a target too narrow gives 0, not a
    // negative left edge.
    const QRect logical(std::max(0, _target.width() - size.width() - inset), _dot ? inset : 2, size.width(),
                        size.height());
    setGeometry(QStyle::visualRect(_target.layoutDirection(), _target.rect(), logical));
    raise();
    update();
}

void AppBadge::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = ThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.colors().error);
    const QRectF body(rect());
    painter.drawRoundedRect(body, body.height() / 2, body.height() / 2);
    if (!_dot) {
        painter.setFont(theme.font(TextRole::LabelSmall));
        painter.setPen(theme.colors().onError);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, label());
    }
}

bool AppBadge::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &_target && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange)) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void AppBadge::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        place();
    }
}

} // namespace orbvane
