/*
 * Supplies the base colours of the light and dark themes and blends two schemes into one.
 * AppTheme::build takes a table through fromBrandSeed and then replaces some roles in its own
 * copy, so the values here are not always those on screen. AppTheme::interpolate passes two
 * finished schemes to interpolate, which runs each role through mix. Nothing here keeps state, so
 * calls may come in any order. The tables do not read AppTheme::brandColor: a new brand colour
 * needs both recomputed.
 */
#include "theme/color_scheme.h"

namespace orbvane {
namespace {

// The Material colour utilities (@material/material-color-utilities 0.4.0,
// SchemeTonalSpot, contrast 0) computed these roles from the seed
// 0xFF16C784; they are kept as a table so the app needs no colour science of
// its own at run time.
ColorScheme lightScheme()
{
    // The entries must follow the order in which ColorScheme declares its members, as C++ requires
    // of designated initializers. A role left out would be a default QColor, which is invalid, so
    // a new member needs a value in both tables. In the light theme AppTheme replaces several of
    // these, among them primary, surface and outline.
    return {
        .primary = QColor::fromRgba(0xFF266A4A),
        .onPrimary = QColor::fromRgba(0xFFFFFFFF),
        .primaryContainer = QColor::fromRgba(0xFFACF2C8),
        .onPrimaryContainer = QColor::fromRgba(0xFF025233),
        .secondary = QColor::fromRgba(0xFF4E6355),
        .onSecondary = QColor::fromRgba(0xFFFFFFFF),
        .secondaryContainer = QColor::fromRgba(0xFFD0E8D7),
        .onSecondaryContainer = QColor::fromRgba(0xFF364B3F),
        .tertiary = QColor::fromRgba(0xFF3C6472),
        .onTertiary = QColor::fromRgba(0xFFFFFFFF),
        .tertiaryContainer = QColor::fromRgba(0xFFBFE9F9),
        .onTertiaryContainer = QColor::fromRgba(0xFF234C59),
        .error = QColor::fromRgba(0xFFBA1A1A),
        .onError = QColor::fromRgba(0xFFFFFFFF),
        .errorContainer = QColor::fromRgba(0xFFFFDAD6),
        .onErrorContainer = QColor::fromRgba(0xFF93000A),
        .surface = QColor::fromRgba(0xFFF6FBF4),
        .onSurface = QColor::fromRgba(0xFF171D19),
        .onSurfaceVariant = QColor::fromRgba(0xFF404943),
        .surfaceDim = QColor::fromRgba(0xFFD6DBD5),
        .surfaceBright = QColor::fromRgba(0xFFF6FBF4),
        .surfaceContainerLowest = QColor::fromRgba(0xFFFFFFFF),
        .surfaceContainerLow = QColor::fromRgba(0xFFF0F5EE),
        .surfaceContainer = QColor::fromRgba(0xFFEAEFE9),
        .surfaceContainerHigh = QColor::fromRgba(0xFFE4EAE3),
        .surfaceContainerHighest = QColor::fromRgba(0xFFDFE4DD),
        .outline = QColor::fromRgba(0xFF707972),
        .outlineVariant = QColor::fromRgba(0xFFC0C9C1),
        .shadow = QColor::fromRgba(0xFF000000),
        .scrim = QColor::fromRgba(0xFF000000),
        .inverseSurface = QColor::fromRgba(0xFF2C322E),
        .inverseOnSurface = QColor::fromRgba(0xFFEDF2EC),
        .inversePrimary = QColor::fromRgba(0xFF91D5AD),
        .surfaceTint = QColor::fromRgba(0xFF266A4A),
    };
}

// The counterpart of the light table, with the same roles in the same order. The four container
// pairs are the light ones swapped: primaryContainer is 0xFF025233 here and onPrimaryContainer
// there. The surface containers grow lighter from lowest to highest, where the light ones grow
// darker. AppTheme replaces only primary and secondary of this table, so surfaceTint keeps the
// table's green, 0xFF91D5AD, and no longer equals primary.
ColorScheme darkScheme()
{
    return {
        .primary = QColor::fromRgba(0xFF91D5AD),
        .onPrimary = QColor::fromRgba(0xFF003822),
        .primaryContainer = QColor::fromRgba(0xFF025233),
        .onPrimaryContainer = QColor::fromRgba(0xFFACF2C8),
        .secondary = QColor::fromRgba(0xFFB4CCBB),
        .onSecondary = QColor::fromRgba(0xFF203529),
        .secondaryContainer = QColor::fromRgba(0xFF364B3F),
        .onSecondaryContainer = QColor::fromRgba(0xFFD0E8D7),
        .tertiary = QColor::fromRgba(0xFFA4CDDD),
        .onTertiary = QColor::fromRgba(0xFF053542),
        .tertiaryContainer = QColor::fromRgba(0xFF234C59),
        .onTertiaryContainer = QColor::fromRgba(0xFFBFE9F9),
        .error = QColor::fromRgba(0xFFFFB4AB),
        .onError = QColor::fromRgba(0xFF690005),
        .errorContainer = QColor::fromRgba(0xFF93000A),
        .onErrorContainer = QColor::fromRgba(0xFFFFDAD6),
        .surface = QColor::fromRgba(0xFF0F1511),
        .onSurface = QColor::fromRgba(0xFFDFE4DD),
        .onSurfaceVariant = QColor::fromRgba(0xFFC0C9C1),
        .surfaceDim = QColor::fromRgba(0xFF0F1511),
        .surfaceBright = QColor::fromRgba(0xFF353B36),
        .surfaceContainerLowest = QColor::fromRgba(0xFF0A0F0C),
        .surfaceContainerLow = QColor::fromRgba(0xFF171D19),
        .surfaceContainer = QColor::fromRgba(0xFF1B211D),
        .surfaceContainerHigh = QColor::fromRgba(0xFF262B27),
        .surfaceContainerHighest = QColor::fromRgba(0xFF303632),
        .outline = QColor::fromRgba(0xFF8A938B),
        .outlineVariant = QColor::fromRgba(0xFF404943),
        .shadow = QColor::fromRgba(0xFF000000),
        .scrim = QColor::fromRgba(0xFF000000),
        .inverseSurface = QColor::fromRgba(0xFFDFE4DD),
        .inverseOnSurface = QColor::fromRgba(0xFF2C322E),
        .inversePrimary = QColor::fromRgba(0xFF266A4A),
        .surfaceTint = QColor::fromRgba(0xFF91D5AD),
    };
}

// Blends each channel on a straight line, alpha included. From 0xFF266A4A to 0xFF91D5AD at 0.25,
// red goes from 38 to 65 (38 + 107 * 0.25 = 64.75), green from 106 to 133 and blue from 74 to 99.
// At 0 and 1 the result is exactly one of the two ends.
QColor mix(const QColor& from, const QColor& to, double t)
{
    // The difference is a signed int, so channels that fall work like those that rise. There is no
    // clamp: t outside 0 to 1 can push a channel past 0 to 255, and QColor then comes out invalid.
    // AppTheme::interpolate clamps t beforehand.
    const auto channel = [t](int a, int b) { return qRound(a + (b - a) * t); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()),
                  channel(from.alpha(), to.alpha()));
}

} // namespace

// Picks a finished table and computes nothing. The scheme is returned by value, so the caller can
// change roles without touching later results.
ColorScheme ColorScheme::fromBrandSeed(Brightness brightness)
{
    return brightness == Brightness::Dark ? darkScheme() : lightScheme();
}

// Takes the roles as they are in the two schemes, so changes AppTheme made to them are blended
// too.
ColorScheme ColorScheme::interpolate(const ColorScheme& from, const ColorScheme& to, double t)
{
    // A role added to ColorScheme needs a line here as well; without it the blended scheme would
    // hold an invalid colour for that role, even at t = 1, and would not compare equal to the
    // target.
    return {
        .primary = mix(from.primary, to.primary, t),
        .onPrimary = mix(from.onPrimary, to.onPrimary, t),
        .primaryContainer = mix(from.primaryContainer, to.primaryContainer, t),
        .onPrimaryContainer = mix(from.onPrimaryContainer, to.onPrimaryContainer, t),
        .secondary = mix(from.secondary, to.secondary, t),
        .onSecondary = mix(from.onSecondary, to.onSecondary, t),
        .secondaryContainer = mix(from.secondaryContainer, to.secondaryContainer, t),
        .onSecondaryContainer = mix(from.onSecondaryContainer, to.onSecondaryContainer, t),
        .tertiary = mix(from.tertiary, to.tertiary, t),
        .onTertiary = mix(from.onTertiary, to.onTertiary, t),
        .tertiaryContainer = mix(from.tertiaryContainer, to.tertiaryContainer, t),
        .onTertiaryContainer = mix(from.onTertiaryContainer, to.onTertiaryContainer, t),
        .error = mix(from.error, to.error, t),
        .onError = mix(from.onError, to.onError, t),
        .errorContainer = mix(from.errorContainer, to.errorContainer, t),
        .onErrorContainer = mix(from.onErrorContainer, to.onErrorContainer, t),
        .surface = mix(from.surface, to.surface, t),
        .onSurface = mix(from.onSurface, to.onSurface, t),
        .onSurfaceVariant = mix(from.onSurfaceVariant, to.onSurfaceVariant, t),
        .surfaceDim = mix(from.surfaceDim, to.surfaceDim, t),
        .surfaceBright = mix(from.surfaceBright, to.surfaceBright, t),
        .surfaceContainerLowest = mix(from.surfaceContainerLowest, to.surfaceContainerLowest, t),
        .surfaceContainerLow = mix(from.surfaceContainerLow, to.surfaceContainerLow, t),
        .surfaceContainer = mix(from.surfaceContainer, to.surfaceContainer, t),
        .surfaceContainerHigh = mix(from.surfaceContainerHigh, to.surfaceContainerHigh, t),
        .surfaceContainerHighest = mix(from.surfaceContainerHighest, to.surfaceContainerHighest, t),
        .outline = mix(from.outline, to.outline, t),
        .outlineVariant = mix(from.outlineVariant, to.outlineVariant, t),
        .shadow = mix(from.shadow, to.shadow, t),
        .scrim = mix(from.scrim, to.scrim, t),
        .inverseSurface = mix(from.inverseSurface, to.inverseSurface, t),
        .inverseOnSurface = mix(from.inverseOnSurface, to.inverseOnSurface, t),
        .inversePrimary = mix(from.inversePrimary, to.inversePrimary, t),
        .surfaceTint = mix(from.surfaceTint, to.surfaceTint, t),
    };
}

} // namespace orbvane
