#pragma once

#include "theme/color_scheme.h"

#include <QFont>
#include <QPalette>

namespace orbvane {

// The third-generation Material type scale, by role.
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
// brand colour, the type scale at the app's text scale, and the few shape
// and divider settings. Every widget of the kit styles itself from the
// theme its ThemeScope hands out, never from colours of its own.
class AppTheme {
public:
    static constexpr QRgb brandColor = 0xFF16C784;
    // Text is drawn at this fraction of the system's size.
    static constexpr double textScale = 0.85;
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
    // Dividers are drawn in the faint outline colour.
    QColor dividerColor() const { return _colors.outlineVariant; }

    // The font of a role of the type scale, at the text scale.
    QFont font(TextRole role) const;
    // A font of `size` logical pixels before the text scale.
    QFont font(double size, QFont::Weight weight = QFont::Normal) const;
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
