/*
 * Paints a status as a filled circle with one elided line of text, both in the colour of the
 * current role. setStatus() stores text and role and asks for a new layout and a repaint. The size
 * hints and paintEvent() share textFont() and the same dot and gap widths, so the room asked for
 * matches what is drawn. Font and colours are looked up from ThemeScope at each use and not kept.
 */
#include "features/myserver/status_line.h"

#include "theme/app_theme.h"
#include "theme/color_scheme.h"
#include "theme/theme_scope.h"

#include <QAccessible>
#include <QPainter>

namespace orbvane {
namespace {

constexpr int kStatusDot = 10;
constexpr int kStatusGap = 8;

// The tertiary role falls back to the secondary colour when the scheme has no valid tertiary one.
// A value outside the listed roles gets onSurface.
QColor statusRoleColor(const ColorScheme& colors, StatusRole role)
{
    switch (role) {
    case StatusRole::muted:
        return colors.onSurfaceVariant;
    case StatusRole::tertiary:
        return colors.tertiary.isValid() ? colors.tertiary : colors.secondary;
    case StatusRole::primary:
        return colors.primary;
    case StatusRole::error:
        return colors.error;
    }
    return colors.onSurface;
}

} // namespace

StatusLine::StatusLine(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StatusLine::setStatus(const QString& text, StatusRole role)
{
    // An unchanged status costs no layout or repaint.
    if (_text == text && _role == role)
        return;
    _text = text;
    _role = role;
    setAccessibleName(text);
    // The width hint depends on the text, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QFont StatusLine::textFont() const
{
    QFont font = ThemeScope::of(this).font(TextRole::BodyLarge);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize StatusLine::sizeHint() const
{
    const QFontMetrics metrics(textFont());
    // Text 100 pixels wide asks for 10 + 8 + 100 = 118 pixels.
    return {kStatusDot + kStatusGap + metrics.horizontalAdvance(_text), metrics.height() + 4};
}

QSize StatusLine::minimumSizeHint() const
{
    // Leaves out the text width, so a layout may shrink the line and paintEvent() then elides the
    // text.
    return {kStatusDot + kStatusGap, QFontMetrics(textFont()).height() + 4};
}

void StatusLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = statusRoleColor(ThemeScope::of(this).colors(), _role);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Right-to-left mirrors the line: at width 200 the dot starts at 190 and the text gets 0 to
    // 182.
    const int dotX = rtl ? width() - kStatusDot : 0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRect(dotX, (height() - kStatusDot) / 2, kStatusDot, kStatusDot));
    painter.setPen(color);
    painter.setFont(textFont());
    const QRect textRect = rtl ? QRect(0, 0, width() - kStatusDot - kStatusGap, height())
                               : QRect(kStatusDot + kStatusGap, 0, width() - kStatusDot - kStatusGap, height());
    const QString shown = painter.fontMetrics().elidedText(_text, Qt::ElideRight, textRect.width());
    painter.drawText(textRect, int(Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft)), shown);
}

} // namespace orbvane
