#pragma once

#include <QColor>

namespace orbvane {

enum class Brightness { Light, Dark };

// The colour roles of a third-generation Material scheme. Widgets pick a
// role by meaning (text on a container, the faint outline of a divider...),
// never a literal colour, so both brightnesses and the theme change
// animation follow from the scheme alone.
struct ColorScheme {
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor surfaceDim;
    QColor surfaceBright;
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor outline;
    QColor outlineVariant;
    QColor shadow;
    QColor scrim;
    QColor inverseSurface;
    QColor inverseOnSurface;
    QColor inversePrimary;
    QColor surfaceTint;

    friend bool operator==(const ColorScheme&, const ColorScheme&) = default;

    // The tonal-spot scheme generated from the seed colour 0xFF16C784.
    static ColorScheme fromBrandSeed(Brightness brightness);
    // Every role moved the fraction `t` (0 to 1) of the way from `from` to `to`.
    static ColorScheme interpolate(const ColorScheme& from, const ColorScheme& to, double t);
};

} // namespace orbvane
