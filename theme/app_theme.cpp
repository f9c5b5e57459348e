#include "theme/app_theme.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>

namespace orbvane {
namespace {

// The brand's own light roles: a white surface, darker green-tinted text
// and outlines, and one mint container for primary and secondary alike.
void applyLightOverrides(ColorScheme& colors)
{
    // The brand green itself is too light for text on a light surface (about
    // 2:1 on white): the light theme's primary is the same hue, darker, and
    // takes white text.
    colors.primary = QColor::fromRgba(AppTheme::lightPrimaryColor);
    colors.secondary = QColor::fromRgba(AppTheme::lightPrimaryColor);
    colors.surface = QColor::fromRgba(0xFFFFFFFF);
    colors.onSurface = QColor::fromRgba(0xFF0D1A12);
    colors.onSurfaceVariant = QColor::fromRgba(0xFF2F4438);
    colors.outline = QColor::fromRgba(0xFF6B7F73);
    colors.outlineVariant = QColor::fromRgba(0xFFAFC0B5);
    colors.primaryContainer = QColor::fromRgba(0xFFBCE8D3);
    colors.secondaryContainer = QColor::fromRgba(0xFFBCE8D3);
    colors.onPrimaryContainer = QColor::fromRgba(0xFF0A2B1C);
    colors.onSecondaryContainer = QColor::fromRgba(0xFF0A2B1C);
    colors.onPrimary = QColor::fromRgba(0xFFFFFFFF);
    colors.onSecondary = QColor::fromRgba(0xFFFFFFFF);
}

struct TypeScaleEntry {
    // The role's size relative to the body text's 14.
    double size;
    QFont::Weight weight;
};

constexpr double bodySize = 14;

TypeScaleEntry typeScale(TextRole role)
{
    switch (role) {
    case TextRole::HeadlineSmall:
        return {24, QFont::Normal};
    case TextRole::TitleLarge:
        return {22, QFont::Normal};
    case TextRole::TitleMedium:
        return {16, QFont::Medium};
    case TextRole::TitleSmall:
        return {14, QFont::Medium};
    case TextRole::BodyLarge:
        return {16, QFont::Normal};
    case TextRole::BodyMedium:
        return {bodySize, QFont::Normal};
    case TextRole::BodySmall:
        return {12, QFont::Normal};
    case TextRole::LabelLarge:
        return {14, QFont::Medium};
    case TextRole::LabelMedium:
        return {12, QFont::Medium};
    case TextRole::LabelSmall:
        return {11, QFont::Medium};
    }
    return {bodySize, QFont::Normal};
}

// The desktop states its font in points, or now and then in pixels.
void scaleFontSize(QFont& font, double factor)
{
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * factor);
    } else {
        font.setPixelSize(std::max(1, qRound(font.pixelSize() * factor)));
    }
}

QColor fadedBy(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

} // namespace

AppTheme AppTheme::light()
{
    return build(Brightness::Light);
}

AppTheme AppTheme::dark()
{
    return build(Brightness::Dark);
}

AppTheme AppTheme::build(Brightness brightness)
{
    ColorScheme colors = ColorScheme::fromBrandSeed(brightness);
    colors.primary = QColor::fromRgba(brandColor);
    colors.secondary = QColor::fromRgba(brandColor);
    if (brightness == Brightness::Light) {
        applyLightOverrides(colors);
    }
    return AppTheme(brightness, std::move(colors));
}

AppTheme AppTheme::interpolate(const AppTheme& from, const AppTheme& to, double t)
{
    return AppTheme(to._brightness, ColorScheme::interpolate(from._colors, to._colors, std::clamp(t, 0.0, 1.0)));
}

QStringList AppTheme::fontFamilies()
{
    QStringList families{
        QStringLiteral("Noto Sans"),        QStringLiteral("Noto Sans Arabic"),     QStringLiteral("Noto Sans Hebrew"),
        QStringLiteral("Noto Sans Thai"),   QStringLiteral("Noto Sans Devanagari"), QStringLiteral("Noto Sans CJK SC"),
        QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans CJK KR"),     QStringLiteral("Noto Sans CJK TC"),
        QStringLiteral("Noto Color Emoji"), QStringLiteral("DejaVu Sans"),
    };
    // In the right-to-left (Arabic) interface the Arabic face comes first:
    // it has its own spaces, digits and punctuation, so a phrase stays one
    // shaped run. With the Latin face first, each space came from it and a
    // word's final letter before it lost its joining (a stray mark after a
    // final lam or alef maksura). Latin letters still come from Noto Sans.
    if (QGuiApplication::layoutDirection() == Qt::RightToLeft)
        families.move(1, 0);
    return families;
}

QFont AppTheme::appFont()
{
    QFont result = QGuiApplication::font();
    scaleFontSize(result, textScale);
    result.setFamilies(fontFamilies());
    return result;
}

QFont AppTheme::font(TextRole role) const
{
    const TypeScaleEntry entry = typeScale(role);
    return scaledFont(entry.size / bodySize, entry.weight);
}

QFont AppTheme::scaledFont(double ratio, QFont::Weight weight) const
{
    QFont result = appFont();
    scaleFontSize(result, ratio);
    result.setWeight(weight);
    return result;
}

QPalette AppTheme::palette() const
{
    QPalette result;
    const auto both = [&result](QPalette::ColorRole role, const QColor& color) {
        result.setColor(QPalette::Active, role, color);
        result.setColor(QPalette::Inactive, role, color);
    };
    both(QPalette::Window, Qt::transparent);
    both(QPalette::WindowText, _colors.onSurface);
    both(QPalette::Base, _colors.surfaceContainerLowest);
    both(QPalette::AlternateBase, _colors.surfaceContainerLow);
    both(QPalette::Text, _colors.onSurface);
    both(QPalette::PlaceholderText, hintColor());
    both(QPalette::Button, _colors.surfaceContainerHigh);
    both(QPalette::ButtonText, _colors.primary);
    both(QPalette::BrightText, _colors.error);
    both(QPalette::Highlight, _colors.primary);
    both(QPalette::HighlightedText, _colors.onPrimary);
    both(QPalette::Link, _colors.primary);
    both(QPalette::LinkVisited, _colors.primary);
    both(QPalette::ToolTipBase, _colors.inverseSurface);
    both(QPalette::ToolTipText, _colors.inverseOnSurface);
    both(QPalette::Light, _colors.surfaceBright);
    both(QPalette::Midlight, _colors.outlineVariant);
    both(QPalette::Mid, _colors.outline);
    both(QPalette::Dark, _colors.surfaceDim);
    both(QPalette::Shadow, _colors.shadow);
    // Disabled content is the text colour at 38 % and its containers at 12 %,
    // as the Material states have it.
    const QColor disabledText = fadedBy(_colors.onSurface, 0.38);
    const QColor disabledFill = fadedBy(_colors.onSurface, 0.12);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                           QPalette::PlaceholderText, QPalette::HighlightedText}) {
        result.setColor(QPalette::Disabled, role, disabledText);
    }
    for (const QPalette::ColorRole role : {QPalette::Button, QPalette::Highlight, QPalette::Base}) {
        result.setColor(QPalette::Disabled, role, disabledFill);
    }
    result.setColor(QPalette::Disabled, QPalette::Window, Qt::transparent);
    return result;
}

QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QColor AppTheme::russianAccent() const
{
    return isDark() ? QColor::fromRgba(0xFF73A4F9) : QColor::fromRgba(0xFF1F5BBD);
}

QColor AppTheme::hintColor() const
{
    return isDark() ? QColor::fromRgba(0xFF98A199) : QColor::fromRgba(0xFF566059);
}

QColor AppTheme::amberAccent() const
{
    return isDark() ? QColor::fromRgba(0xFFFFC107) : QColor::fromRgba(0xFF8A5200);
}

QFont AppTheme::monoFont(TextRole role) const
{
    const QFont sized = font(role);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (sized.pixelSize() > 0)
        mono.setPixelSize(sized.pixelSize());
    else
        mono.setPointSizeF(sized.pointSizeF());
    return mono;
}

QColor AppTheme::shareLinkAccent() const
{
    return isDark() ? QColor::fromRgba(0xFF45BA73) : QColor::fromRgba(0xFF1E7343);
}

} // namespace orbvane
