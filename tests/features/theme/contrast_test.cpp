#include "theme/app_theme.h"

#include <gtest/gtest.h>

#include <QColor>

#include <cmath>
#include <string>
#include <vector>

using namespace orbvane;

namespace {

// WCAG 2's relative luminance of an opaque sRGB colour.
double relativeLuminance(const QColor& color)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top` (possibly translucent) laid over the opaque `bottom`.
QColor over(const QColor& top, const QColor& bottom)
{
    const double a = top.alphaF();
    const auto mix = [a](double t, double b) { return t * a + b * (1 - a); };
    return QColor::fromRgbF(static_cast<float>(mix(top.redF(), bottom.redF())),
                            static_cast<float>(mix(top.greenF(), bottom.greenF())),
                            static_cast<float>(mix(top.blueF(), bottom.blueF())));
}

struct Backdrop {
    std::string name;
    QColor color;
};

// Everything text sits on: the surfaces and containers, and the background
// gradient's two stops every page shows through (the dark one's translucent
// green laid over its dark outer stop).
std::vector<Backdrop> backdrops(const AppTheme& theme)
{
    const ColorScheme& c = theme.colors();
    std::vector<Backdrop> result{
        {"surface", c.surface},
        {"surfaceContainerLowest", c.surfaceContainerLowest},
        {"surfaceContainerLow", c.surfaceContainerLow},
        {"surfaceContainer", c.surfaceContainer},
        {"surfaceContainerHigh", c.surfaceContainerHigh},
        {"surfaceContainerHighest", c.surfaceContainerHighest},
    };
    if (theme.isDark()) {
        const QColor outer = QColor::fromRgba(0xFF07100B);
        result.push_back({"background centre", over(QColor::fromRgba(0x3316C784), outer)});
        result.push_back({"background edge", outer});
    } else {
        result.push_back({"background centre", QColor::fromRgba(0xFFD3F0E1)});
        result.push_back({"background edge", QColor::fromRgba(0xFFE6EFE9)});
    }
    return result;
}

struct Pair {
    std::string what;
    QColor foreground;
    QColor background;
    double minimum;
};

std::vector<Pair> kitPairs(const AppTheme& theme)
{
    constexpr double text = 4.5;
    constexpr double ring = 3.0;
    const ColorScheme& c = theme.colors();
    std::vector<Pair> pairs;
    for (const Backdrop& b : backdrops(theme)) {
        pairs.push_back({"primary on " + b.name, c.primary, b.color, text});
        pairs.push_back({"onSurface on " + b.name, c.onSurface, b.color, text});
        pairs.push_back({"onSurfaceVariant on " + b.name, c.onSurfaceVariant, b.color, text});
        pairs.push_back({"error on " + b.name, c.error, b.color, text});
        pairs.push_back({"focus ring against " + b.name, theme.focusRingColor(), b.color, ring});
        pairs.push_back({"hint on " + b.name, theme.hintColor(), b.color, text});
        pairs.push_back({"Russian accent on " + b.name, theme.russianAccent(), b.color, text});
        pairs.push_back({"amber accent (log warnings) on " + b.name, theme.amberAccent(), b.color, text});
        pairs.push_back({"share link accent on " + b.name, theme.shareLinkAccent(), b.color, text});
    }
    pairs.push_back({"onPrimary on primary", c.onPrimary, c.primary, text});
    pairs.push_back({"onPrimaryContainer on primaryContainer", c.onPrimaryContainer, c.primaryContainer, text});
    pairs.push_back({"onSecondaryContainer on secondaryContainer", c.onSecondaryContainer, c.secondaryContainer, text});
    pairs.push_back({"onSurface on secondaryContainer", c.onSurface, c.secondaryContainer, text});
    pairs.push_back({"inverseOnSurface on inverseSurface", c.inverseOnSurface, c.inverseSurface, text});
    pairs.push_back({"inversePrimary on inverseSurface", c.inversePrimary, c.inverseSurface, text});
    pairs.push_back({"onError on error", c.onError, c.error, text});
    // The inner ring is what shows on a filled control; the two rings
    // stand apart from each other.
    pairs.push_back({"inner focus ring against primary fill", theme.focusRingInnerColor(), c.primary, ring});
    pairs.push_back({"inner focus ring against the outer", theme.focusRingInnerColor(), theme.focusRingColor(), ring});
    return pairs;
}

void expectReadable(const AppTheme& theme)
{
    for (const Pair& pair : kitPairs(theme)) {
        const double ratio = contrastRatio(pair.foreground, pair.background);
        EXPECT_GE(ratio, pair.minimum) << (theme.isDark() ? "dark: " : "light: ") << pair.what << " is " << ratio
                                       << ":1 (" << pair.foreground.name().toStdString() << " on "
                                       << pair.background.name().toStdString() << ")";
    }
}

} // namespace

// The formula itself: black on white is 21:1, a colour on itself 1:1, and
// the brand green on white falls short of what text needs, which is why the
// light theme does not write in it.
TEST(Contrast, RatioFollowsTheRelativeLuminanceFormula)
{
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor::fromRgba(AppTheme::brandColor), Qt::white), 2.2, 0.05);
}

// Every text colour the kit draws reaches 4.5:1 on every surface it sits
// on, and the focus ring 3:1 against the page and against a filled control.
TEST(Contrast, LightThemeTextAndFocusRingsReadOnTheirSurfaces)
{
    expectReadable(AppTheme::light());
}

TEST(Contrast, DarkThemeTextAndFocusRingsReadOnTheirSurfaces)
{
    expectReadable(AppTheme::dark());
}

// A hint in an empty field must not pass for typed text: it stands clearly
// apart from the text colour (here at least 2:1 between the two), while
// still reading on every surface (above), and it is what fields draw their
// placeholders with.
TEST(Contrast, HintsStandApartFromTypedText)
{
    for (const AppTheme& theme : {AppTheme::light(), AppTheme::dark()}) {
        const double ratio = contrastRatio(theme.hintColor(), theme.colors().onSurface);
        EXPECT_GE(ratio, 2.0) << (theme.isDark() ? "dark" : "light") << ": hint against text is " << ratio << ":1";
        EXPECT_EQ(theme.palette().color(QPalette::Active, QPalette::PlaceholderText), theme.hintColor());
    }
}
