/*
 * Draws a pill-shaped text button whose colour comes from a chosen member of the colour scheme.
 * The button stores which member to read, not a colour, so each paint follows the scheme in force.
 * Measuring and painting share the same font and side padding, and a label too long for the actual
 * width is elided.
 */
#include "features/widgets/role_text_button.h"

#include "features/widgets/button_keys.h"
#include "features/widgets/focus_ring.h"
#include "theme/theme_scope.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace orbvane {
namespace {

constexpr int kRoleButtonButtonHeight = 40;
constexpr int kRoleButtonSidePadding = 12;

} // namespace

RoleTextButton::RoleTextButton(Role role, const QString& text, QWidget* parent) : QAbstractButton(parent), _role(role)
{
    setText(text);
    setAccessibleName(text);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    FocusRing::attach(*this);
}

QColor RoleTextButton::contentColor() const
{
    // The role is a pointer to a member: with &ColorScheme::error this reads colors().error.
    return ThemeScope::of(this).colors().*_role;
}

QFont RoleTextButton::labelFont() const
{
    return ThemeScope::of(this).font(TextRole::LabelLarge);
}

QSize RoleTextButton::sizeHint() const
{
    // Spare pixels, as AppButton keeps: the measured advance can fall short
    // of the drawn label.
    constexpr int spare = 4;
    // A label 50 px wide gives 24 + 50 + 4 = 78. One of 5 px would give 33 and is raised to 40, so
    // the hint is never narrower than it is high.
    return {std::max(kRoleButtonButtonHeight,
                     2 * kRoleButtonSidePadding + QFontMetrics(labelFont()).horizontalAdvance(text()) + spare),
            kRoleButtonButtonHeight};
}

void RoleTextButton::paintEvent(QPaintEvent*)
{
    const ColorScheme& colors = ThemeScope::of(this).colors();
    // Disabled, the label drops its role and takes the faded surface text colour.
    const QColor content = isEnabled() ? contentColor() : withAlpha(colors.onSurface, 0.38);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the smoothed edge inside the widget; at a height of 40 the body
    // is 39 high and the radius 19.5.
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = body.height() / 2;
    QPainterPath pill;
    pill.addRoundedRect(body, radius, radius);
    const bool ring = FocusRing::isShown(*this);
    if (isEnabled() && (isDown() || underMouse() || ring)) {
        // A press outranks the focus ring, and the ring outranks hover.
        painter.fillPath(pill, withAlpha(content, isDown() ? 0.12 : (ring ? 0.10 : 0.08)));
    }
    FocusRing::paint(painter, *this, QRectF(rect()), radius);
    const QFontMetrics metrics(labelFont());
    painter.setFont(labelFont());
    painter.setPen(content);
    // The floor of 0 keeps the elision width from going negative when the button is narrower than
    // its 24 px of padding.
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine,
                     metrics.elidedText(text(), Qt::ElideRight, std::max(0, width() - 2 * kRoleButtonSidePadding)));
}

void RoleTextButton::keyPressEvent(QKeyEvent* event)
{
    if (!handleButtonKey(*this, event)) {
        QAbstractButton::keyPressEvent(event);
    }
}

} // namespace orbvane
