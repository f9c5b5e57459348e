#pragma once

#include "theme/color_scheme.h"

#include <QFont>
#include <QPalette>

namespace orbvane {

// The third-generation Material type scale, by role. Each role is a fixed
// ratio of the app font, which is the body text (BodyMedium).
enum class TextRole {
    HeadlineSmall,
    TitleLarge,
    TitleMedium,
    TitleSmall,
    BodyLarge,
    BodyMedium,
    BodySmall,
    LabelLarge,
    LabelMedium,
    LabelSmall,
};

// COLOR with its alpha set to OPACITY (0 to 1), as overlays and states draw it.
QColor withAlpha(QColor color, double opacity);

// The app's look: one colour scheme per brightness, built from the green
// brand colour, the type scale derived from the one app font, and the few
// shape and divider settings. Every widget of the kit styles itself from the
// theme its ThemeScope hands out, never from colours of its own.
class AppTheme {
public:
    // The brand green: the seed of both schemes, the dark theme's primary and
    // the colour the background lines are drawn in.
    static constexpr QRgb brandColor = 0xFF16C784;
    // The light theme's primary: the brand green's hue at a lightness where
    // text in it reads on every light surface (4.5:1 and more) and white
    // text reads on it.
    static constexpr QRgb lightPrimaryColor = 0xFF0C6E49;
    // The app font, the body text, is the desktop's font at this scale: the
    // desktop's own size, so a desktop set to larger text gets larger pages.
    static constexpr double textScale = 1.0;
    static constexpr int dividerThickness = 1;
    static constexpr int cardRadius = 12;

    static AppTheme light();
    static AppTheme dark();
    // The colours moved the fraction `t` of the way from `from` to `to`; the
    // brightness is the target's.
    static AppTheme interpolate(const AppTheme& from, const AppTheme& to, double t);

    Brightness brightness() const { return _brightness; }
    bool isDark() const { return _brightness == Brightness::Dark; }
    const ColorScheme& colors() const { return _colors; }
    // The accent blue of everything about Russian routing.
    static constexpr QRgb russianRoutingColor = 0xFF4F8DF7;
    // The Russian routing accent to draw text and marks in: a lighter shade
    // of the accent blue on dark surfaces and a deeper one on light ones, as
    // the accent itself reads below 4.5:1 on the raised surfaces of both.
    QColor russianAccent() const;
    // Amber, for a state on its way (a tunnel connecting or paused): a
    // deeper shade on light surfaces, where the bright one reads too faint.
    QColor amberAccent() const;
    // The green of an open folder link's label.
    static constexpr QRgb shareLinkColor = 0xFF2E9E5B;
    // The label green to draw text in: a lighter shade of the link green on
    // dark surfaces and a deeper one on light ones, as the green itself reads
    // below 4.5:1 on both.
    QColor shareLinkAccent() const;
    // Hints and placeholders of empty fields: lighter than typed text (dimmer
    // on dark surfaces), so an empty field never looks filled, yet still
    // 4.5:1 on every surface.
    QColor hintColor() const;
    // Dividers are drawn in the faint outline colour.
    QColor dividerColor() const { return _colors.outlineVariant; }

    // The focus ring is two rings, one inside the other: the outer one
    // stands out from the page around a control, the inner one from the
    // control's own fill, whatever that fill is.
    QColor focusRingColor() const { return _colors.onSurface; }
    QColor focusRingInnerColor() const { return _colors.surfaceContainerLowest; }

    // The desktop's font (the application's default) at the text scale, with
    // the Noto families first so every script of the app finds its face.
    // Plain Qt widgets below the scope take it as theirs.
    static QFont appFont();
    // The Noto families per script, in the order a string falls back
    // through them, then DejaVu for what none of them has; the Arabic face
    // comes first while the interface runs right to left.
    static QStringList fontFamilies();
    // The font of a role of the type scale: the app font times the role's
    // ratio to the body text.
    QFont font(TextRole role) const;
    // The app font times `ratio` (1 is the body text) at `weight`, for the
    // few labels no role fits.
    QFont scaledFont(double ratio, QFont::Weight weight = QFont::Normal) const;
    // The desktop's fixed-width face at the size of ROLE, for addresses and
    // rule files.
    QFont monoFont(TextRole role) const;
    // The palette plain Qt widgets (labels, fields) inherit from the view
    // that hosts the theme. The window role is transparent: pages show the
    // background view through.
    QPalette palette() const;

    friend bool operator==(const AppTheme&, const AppTheme&) = default;

private:
    AppTheme(Brightness brightness, ColorScheme colors) : _brightness(brightness), _colors(std::move(colors)) {}
    static AppTheme build(Brightness brightness);

    Brightness _brightness;
    ColorScheme _colors;
};

} // namespace orbvane
