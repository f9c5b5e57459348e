/*
 * Replaces the look of a combo box in two places: the closed field is painted by the widget
 * itself, and the entries of the open list by a delegate set on its view. Both take colours from
 * the theme at each paint, while the field's font is fixed at construction. The second line of an
 * entry travels from addTwoLineItem() to the delegate through an item role of its own; it decides
 * the entry's height and plays no part in the field's size or text.
 */
#include "features/widgets/app_drop_down.h"

#include "features/widgets/kit_accessibility.h"
#include "theme/theme_scope.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyledItemDelegate>

namespace orbvane {
namespace {

constexpr int fieldHeight = 48;
constexpr int kDropDownPadding = 16;
constexpr int arrowBox = 24;
constexpr int kEntryPadding = 16;
constexpr int kOneLineEntry = 48;
constexpr int kTwoLineEntry = 64;

// The open list's entries: the title, and under it the second line in the
// small muted style, both from the theme, aligned to the reading edge.
class TwoLineEntryDelegate : public QStyledItemDelegate {
public:
    // The owner is both the parent that deletes the delegate and the widget whose theme and layout
    // direction the entries follow.
    explicit TwoLineEntryDelegate(QWidget* owner) : QStyledItemDelegate(owner), _owner(owner) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool twoLines = !index.data(AppDropDown::kSubtitleRole).toString().isEmpty();
        return {QStyledItemDelegate::sizeHint(option, index).width(), twoLines ? kTwoLineEntry : kOneLineEntry};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const AppTheme theme = ThemeScope::of(_owner);
        const ColorScheme& colors = theme.colors();
        painter->save();
        // The opaque ground goes first, since the highlight for a selected or hovered entry is a
        // tint of 8 percent laid over it.
        painter->fillRect(option.rect, colors.surfaceContainerHighest);
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver))
            painter->fillRect(option.rect, withAlpha(colors.onSurface, 0.08));
        const Qt::LayoutDirection direction = _owner->layoutDirection();
        const QRect room = option.rect.adjusted(kEntryPadding, 0, -kEntryPadding, 0);
        const int align = static_cast<int>(QStyle::visualAlignment(direction, Qt::AlignLeading | Qt::AlignVCenter)) |
                          Qt::TextSingleLine;
        const QString title = index.data(Qt::DisplayRole).toString();
        const QString subtitle = index.data(AppDropDown::kSubtitleRole).toString();
        const QFont titleFont = theme.font(TextRole::BodyLarge);
        painter->setFont(titleFont);
        painter->setPen(colors.onSurface);
        if (subtitle.isEmpty()) {
            painter->drawText(room, align, QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, room.width()));
        } else {
            const QFont subtitleFont = theme.font(TextRole::BodySmall);
            const QRect top(room.left(), room.top() + 10, room.width(), room.height() / 2 - 8);
            const QRect bottom(room.left(), room.center().y() + 2, room.width(), room.height() / 2 - 12);
            painter->drawText(top, align, QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, room.width()));
            painter->setFont(subtitleFont);
            painter->setPen(colors.onSurfaceVariant);
            // An address reads left to right inside a right-to-left list.
            const QString shown = QChar(0x2068) +
                                  QFontMetrics(subtitleFont).elidedText(subtitle, Qt::ElideRight, room.width()) +
                                  QChar(0x2069);
            // The isolating marks around the text keep its direction apart from the surrounding
            // line. They are added after the shortening, so the closing mark cannot be cut off
            // with the end of a long text.
            painter->drawText(bottom, align, shown);
        }
        painter->restore();
    }

private:
    QWidget* _owner;
};

} // namespace

AppDropDown::AppDropDown(QWidget* parent) : QComboBox(parent)
{
    KitAccessibility::install();
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFont(ThemeScope::of(this).font(TextRole::BodyLarge));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(fieldHeight);
    view()->setFont(font());
    // A view does not take ownership of its delegate, so the delegate lives and dies with this
    // widget as its parent.
    view()->setItemDelegate(new TwoLineEntryDelegate(this));
}

void AppDropDown::addTwoLineItem(const QString& title, const QString& subtitle, const QVariant& data)
{
    addItem(title, data);
    // addItem() appends, so the new entry is the last one. An empty subtitle is stored as it is
    // and makes the delegate use the one-line form.
    setItemData(count() - 1, subtitle, kSubtitleRole);
}

QSize AppDropDown::sizeHint() const
{
    int widest = 0;
    const QFontMetrics metrics(font());
    for (int i = 0; i < count(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    }
    // The sum mirrors the text rectangle in paintEvent(): with a widest title of 100 the field is
    // 32 + 100 + 24 + 8 = 164 wide, and painting leaves exactly 100 for the text. Second lines are
    // not measured, as the field does not show them.
    return {2 * kDropDownPadding + widest + arrowBox + 8, fieldHeight};
}

QSize AppDropDown::minimumSizeHint() const
{
    // At this width of 96 the text still has 96 - 32 - 24 - 8 = 32 pixels; longer titles are
    // elided.
    return {2 * kDropDownPadding + arrowBox + 40, fieldHeight};
}

void AppDropDown::paintEvent(QPaintEvent*)
{
    const ColorScheme& colors = ThemeScope::of(this).colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = hasFocus() ? colors.primary : colors.outline;
    QColor content = colors.onSurface;
    if (!isEnabled()) {
        border = colors.onSurface;
        border.setAlphaF(0.12F);
        content.setAlphaF(0.38F);
    }
    // This local hides the widget's width(), hence the this-> further down. A pen is centred on
    // its path, so insetting the box by half the pen keeps the thicker focus border inside the
    // widget too.
    const double width = hasFocus() ? 2 : 1;
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    if (underMouse() && isEnabled()) {
        QColor layer = colors.onSurface;
        layer.setAlphaF(0.08F);
        QPainterPath path;
        path.addRoundedRect(box, 4, 4);
        painter.fillPath(path, layer);
    }
    painter.setPen(QPen(border, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 4, 4);

    const QRect textRect = QStyle::visualRect(
        layoutDirection(), rect(),
        QRect(kDropDownPadding, 0, this->width() - 2 * kDropDownPadding - arrowBox - 8, this->height()));
    painter.setPen(content);
    painter.setFont(font());
    painter.drawText(textRect,
                     static_cast<int>(QStyle::visualAlignment(layoutDirection(), Qt::AlignVCenter | Qt::AlignLeading)) |
                         Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(currentText(), Qt::ElideRight, textRect.width()));

    // A small filled triangle pointing down.
    const QRect arrow = QStyle::visualRect(
        layoutDirection(), rect(),
        QRect(this->width() - kDropDownPadding - arrowBox + 4, (this->height() - arrowBox) / 2, arrowBox, arrowBox));
    // In a field 164 wide the arrow's box starts at 164 - 16 - 24 + 4 = 128, clear of the text
    // that ends at 116. The triangle is 10 wide and 5 high around the box's centre.
    const QPointF c = QRectF(arrow).center();
    QPainterPath triangle;
    triangle.moveTo(c.x() - 5, c.y() - 2.5);
    triangle.lineTo(c.x() + 5, c.y() - 2.5);
    triangle.lineTo(c.x(), c.y() + 2.5);
    triangle.closeSubpath();
    painter.fillPath(triangle, isEnabled() ? colors.onSurfaceVariant : content);
}

} // namespace orbvane
