/*
 * Draws and drives a chip that is either a check box or a removable entry, depending on the kind
 * given at construction. The remove cross is not a widget of its own: one rectangle, worked out
 * from the current size, serves press, release and tooltip, and painting places the cross inside
 * it. A press that starts there is kept from the base class until its release, so it never toggles
 * or clicks the chip. The size hint and the painting use the same measures and have to change
 * together.
 */
#include "features/widgets/app_chip.h"

#include "features/widgets/app_icons.h"
#include "features/widgets/app_tool_tip.h"
#include "features/widgets/focus_ring.h"
#include "features/widgets/icon_painter.h"
#include "theme/theme_scope.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace orbvane {
namespace {

constexpr int kChipHeight = 32;
constexpr int kChipPadding = 12;
constexpr int kChipIconSize = 18;
constexpr int kChipIconGap = 8;
constexpr double kChipRadius = 8;

} // namespace

AppChip::AppChip(Kind kind, const QString& text, QWidget* parent) : QAbstractButton(parent), _kind(kind)
{
    setText(text);
    setAccessibleName(text);
    setCheckable(kind == Kind::Filter);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    FocusRing::attach(*this);
    // The check mark widens the hint by 26 pixels (18 for the icon, 8 for the gap). With a fixed
    // size policy the chip gets that room only if the layout asks for the hint again.
    connect(this, &AppChip::toggled, this, [this] { updateGeometry(); });
}

void AppChip::setRemoveLabel(const QString& label)
{
    _removeLabel = label;
    setAccessibleDescription(label);
}

QFont AppChip::labelFont() const
{
    return ThemeScope::of(this).font(TextRole::LabelLarge);
}

QSize AppChip::sizeHint() const
{
    // A label 60 pixels wide gives 24 + 62 = 86, and 112 with a check or a cross. The two never
    // meet, since the check belongs to one kind and the cross to the other.
    const int textWidth = QFontMetrics(labelFont()).horizontalAdvance(text()) + 2;
    const int lead = showsCheck() ? kChipIconSize + kChipIconGap : 0;
    const int trail = _kind == Kind::Input ? kChipIconSize + kChipIconGap : 0;
    return {2 * kChipPadding + lead + textWidth + trail, kChipHeight};
}

QRect AppChip::removeRect() const
{
    if (_kind != Kind::Input) {
        return {};
    }
    // The whole trailing end up to the label takes the press, not only the
    // 18-pixel cross.
    const int area = kChipPadding + kChipIconSize + kChipIconGap / 2;
    // The area is 12 + 18 + 4 = 34 pixels wide, so on a chip 120 wide it runs from 86 to the end.
    // Right to left it is mirrored to start at 0.
    return QStyle::visualRect(layoutDirection(), rect(), QRect(width() - area, 0, area, height()));
}

void AppChip::paintEvent(QPaintEvent*)
{
    const ColorScheme& colors = ThemeScope::of(this).colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = showsCheck();
    QColor fill = selected ? colors.secondaryContainer : QColor(Qt::transparent);
    QColor border = selected ? QColor(Qt::transparent) : colors.outline;
    QColor content = selected ? colors.onSecondaryContainer : colors.onSurfaceVariant;
    QColor label = selected ? colors.onSecondaryContainer : colors.onSurface;
    if (!isEnabled()) {
        fill = selected ? withAlpha(colors.onSurface, 0.12) : QColor(Qt::transparent);
        border = selected ? QColor(Qt::transparent) : withAlpha(colors.onSurface, 0.12);
        content = withAlpha(colors.onSurface, 0.38);
        label = content;
    }
    // The half-pixel inset puts the centre of the one-pixel border on pixel centres, which keeps
    // the line crisp and inside the widget.
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(body, kChipRadius, kChipRadius);
    painter.fillPath(shape, fill);
    if (border.alpha() > 0) {
        painter.setPen(QPen(border, 1));
        painter.drawPath(shape);
    }
    if (isEnabled() && (isDown() || underMouse() || FocusRing::isShown(*this))) {
        painter.fillPath(shape, withAlpha(label, isDown() ? 0.12 : 0.08));
    }
    FocusRing::paint(painter, *this, QRectF(rect()), kChipRadius);

    // Positions below are reckoned left to right and mirrored only when drawn, so the arithmetic
    // is the same for both directions.
    const auto place = [&](const QRect& logical) { return QStyle::visualRect(layoutDirection(), rect(), logical); };
    int x = kChipPadding;
    const int iconTop = (height() - kChipIconSize) / 2;
    if (selected) {
        IconPainter::paint(painter, AppIcons::icon(AppIcons::Name::Check),
                           place(QRect(x, iconTop, kChipIconSize, kChipIconSize)), content);
        x += kChipIconSize + kChipIconGap;
    }
    const int trail = _kind == Kind::Input ? kChipIconSize + kChipIconGap : 0;
    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    const int textWidth = std::max(0, width() - x - kChipPadding - trail);
    painter.setFont(font);
    painter.setPen(label);
    painter.drawText(place(QRect(x, 0, textWidth, height())),
                     static_cast<int>(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading)) | Qt::AlignVCenter |
                         Qt::TextSingleLine,
                     metrics.elidedText(text(), Qt::ElideRight, textWidth));
    if (_kind == Kind::Input) {
        // On a chip 120 wide the cross starts at 120 - 12 - 18 + 4 = 94 and ends 8 pixels short of
        // the edge, inside the area that removeRect() answers for.
        const QRect cross(width() - kChipPadding - kChipIconSize + 4, iconTop, kChipIconSize, kChipIconSize);
        IconPainter::paint(painter, AppIcons::icon(AppIcons::Name::Close), place(cross), content);
    }
}

void AppChip::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The base class handles Space itself; click() gives Return the same effect, including the
        // toggle of a checkable chip.
        click();
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (_kind == Kind::Input) {
            emit removeRequested();
            return;
        }
        break;
    // QAbstractButton would use these keys to move the focus among neighbouring buttons, so they
    // must not reach it; ignored, they travel on to the parent.
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Arrows are for the view around the chip.
        event->ignore();
        return;
    default:
        break;
    }
    QAbstractButton::keyPressEvent(event);
}

void AppChip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && removeRect().contains(event->position().toPoint())) {
        // The base class never sees this press, so the button does not go down. The flag tells the
        // release handler whose press it was.
        _pressingRemove = true;
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void AppChip::mouseReleaseEvent(QMouseEvent* event)
{
    if (_pressingRemove) {
        // Cleared before the signal goes out, so a slot finds the press finished. Sliding off the
        // cross before letting go cancels the removal, and the release is still consumed.
        _pressingRemove = false;
        event->accept();
        if (removeRect().contains(event->position().toPoint())) {
            emit removeRequested();
        }
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

bool AppChip::event(QEvent* event)
{
    // Over the cross, the tooltip says what it does.
    if (event->type() == QEvent::ToolTip && !_removeLabel.isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        // A filter chip has an empty rectangle, which contains no point, so its tooltip falls
        // through to the base class.
        if (removeRect().contains(help->pos())) {
            AppToolTip::show(*this, help->globalPos(), _removeLabel, removeRect());
            return true;
        }
    }
    return QAbstractButton::event(event);
}

} // namespace orbvane
