/*
 * Paints a rounded card in the colours of its tone and passes the matching text colour on to the
 * labels inside it. One lookup pairs fill with text: painting reads the fill afresh each time,
 * while the text colour is stored in the palette and so has to be written again when the tone, the
 * palette or the parent changes.
 */
#include "features/widgets/app_card.h"

#include "theme/theme_scope.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace orbvane {
namespace {

// Holds pointers to members, not colours, so one pair fits whichever scheme is current when it is
// applied.
struct CardColors {
    QColor ColorScheme::*fill;
    QColor ColorScheme::*text;
};

CardColors cardColors(AppCard::Tone tone)
{
    switch (tone) {
    case AppCard::Tone::Primary:
        return {&ColorScheme::primaryContainer, &ColorScheme::onPrimaryContainer};
    case AppCard::Tone::Secondary:
        return {&ColorScheme::secondaryContainer, &ColorScheme::onSecondaryContainer};
    case AppCard::Tone::Tertiary:
        return {&ColorScheme::tertiaryContainer, &ColorScheme::onTertiaryContainer};
    case AppCard::Tone::Surface:
        break;
    }
    return {&ColorScheme::surfaceContainerLow, &ColorScheme::onSurface};
}

} // namespace

AppCard::AppCard(QWidget* parent) : QFrame(parent)
{
    setContentsMargins(16, 16, 16, 16);
}

void AppCard::setTone(Tone tone)
{
    _tone = tone;
    applyTextColor();
    // The fill is not part of the palette, and a surface tone leaves the palette alone, so the
    // repaint has to be asked for here.
    update();
}

// A toned card hands its text colour to the labels on it through its
// palette; a surface card keeps the page's.
void AppCard::applyTextColor()
{
    if (_tone == Tone::Surface)
        return;
    const ColorScheme& colors = ThemeScope::of(this).colors();
    QPalette palette = this->palette();
    const QColor text = colors.*cardColors(_tone).text;
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    // setPalette() sends PaletteChange straight back into changeEvent(), which would call this
    // method again; the flag breaks that loop.
    _applying = true;
    setPalette(palette);
    _applying = false;
}

void AppCard::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (!_applying && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
        applyTextColor();
}

void AppCard::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = ThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr double radius = AppTheme::cardRadius;
    // A one-pixel shade under the card stands for the raised card's
    // shadow without blurring the background's lines.
    QPainterPath shade;
    // Shade and body are each one pixel shorter than the widget. At a height of 100 the shade
    // covers 1 to 100 and the body 0 to 99, so one row of shade shows below.
    shade.addRoundedRect(QRectF(rect()).adjusted(0, 1, 0, 0), radius, radius);
    QColor shadow = theme.colors().shadow;
    shadow.setAlphaF(theme.isDark() ? 0.5F : 0.12F);
    painter.fillPath(shade, shadow);
    QPainterPath body;
    body.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -1), radius, radius);
    painter.fillPath(body, theme.colors().*cardColors(_tone).fill);
}

} // namespace orbvane
