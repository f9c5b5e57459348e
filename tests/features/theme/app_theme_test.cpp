#include "theme/app_theme.h"
#include "theme/motion.h"
#include "theme/theme_scope.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QVariantAnimation>
#include <QWidget>

using namespace orbvane;

namespace {

struct RoleCase {
    const char* role;
    QColor actual;
    QRgb expected;
};

void expectRoles(std::initializer_list<RoleCase> cases)
{
    for (const RoleCase& c : cases) {
        EXPECT_EQ(c.actual.rgba(), c.expected)
            << c.role << ": " << c.actual.name(QColor::HexArgb).toStdString() << " expected "
            << QColor::fromRgba(c.expected).name(QColor::HexArgb).toStdString();
    }
}

class ThemeScopeTest : public ::testing::Test {
protected:
    void SetUp() override { Motion::setAnimationsEnabled(false); }
    void TearDown() override { Motion::setAnimationsEnabled(true); }
};

} // namespace

// The light scheme: the tonal-spot roles of the brand seed, primary and
// secondary set to the brand green, and the brand's own light roles on top.
TEST(AppTheme, LightSchemeIsTheSeedSchemeWithTheBrandOverrides)
{
    const AppTheme theme = AppTheme::light();
    EXPECT_FALSE(theme.isDark());
    const ColorScheme& c = theme.colors();
    expectRoles({
        {"primary", c.primary, 0xFF16C784},
        {"secondary", c.secondary, 0xFF16C784},
        {"surface", c.surface, 0xFFFFFFFF},
        {"onSurface", c.onSurface, 0xFF0D1A12},
        {"onSurfaceVariant", c.onSurfaceVariant, 0xFF2F4438},
        {"outline", c.outline, 0xFF6B7F73},
        {"outlineVariant", c.outlineVariant, 0xFFAFC0B5},
        {"primaryContainer", c.primaryContainer, 0xFFBCE8D3},
        {"secondaryContainer", c.secondaryContainer, 0xFFBCE8D3},
        {"onPrimaryContainer", c.onPrimaryContainer, 0xFF0A2B1C},
        {"onSecondaryContainer", c.onSecondaryContainer, 0xFF0A2B1C},
        {"onPrimary", c.onPrimary, 0xFF04170E},
        {"onSecondary", c.onSecondary, 0xFF04170E},
        // Generated and kept.
        {"tertiary", c.tertiary, 0xFF3C6472},
        {"error", c.error, 0xFFBA1A1A},
        {"surfaceContainer", c.surfaceContainer, 0xFFEAEFE9},
        {"inverseSurface", c.inverseSurface, 0xFF2C322E},
    });
    EXPECT_EQ(theme.dividerColor(), c.outlineVariant);
}

// The dark scheme keeps every generated role apart from primary and
// secondary: its surface is the generated one, not white.
TEST(AppTheme, DarkSchemeIsTheGeneratedSchemeWithTheBrandPrimary)
{
    const AppTheme theme = AppTheme::dark();
    EXPECT_TRUE(theme.isDark());
    const ColorScheme& c = theme.colors();
    expectRoles({
        {"primary", c.primary, 0xFF16C784},
        {"secondary", c.secondary, 0xFF16C784},
        {"onPrimary", c.onPrimary, 0xFF003822},
        {"primaryContainer", c.primaryContainer, 0xFF025233},
        {"onPrimaryContainer", c.onPrimaryContainer, 0xFFACF2C8},
        {"secondaryContainer", c.secondaryContainer, 0xFF364B3F},
        {"surface", c.surface, 0xFF0F1511},
        {"onSurface", c.onSurface, 0xFFDFE4DD},
        {"onSurfaceVariant", c.onSurfaceVariant, 0xFFC0C9C1},
        {"outline", c.outline, 0xFF8A938B},
        {"outlineVariant", c.outlineVariant, 0xFF404943},
        {"surfaceContainerHighest", c.surfaceContainerHighest, 0xFF303632},
        {"error", c.error, 0xFFFFB4AB},
    });
}

// Text is drawn at 0.85 of its nominal size.
TEST(AppTheme, ScalesTextToEightyFivePercent)
{
    const AppTheme theme = AppTheme::light();
    EXPECT_EQ(theme.font(TextRole::BodyLarge).pixelSize(), 14);  // 16 × 0.85 = 13.6
    EXPECT_EQ(theme.font(TextRole::TitleLarge).pixelSize(), 19); // 22 × 0.85 = 18.7
    EXPECT_EQ(theme.font(20, QFont::DemiBold).pixelSize(), 17);
    EXPECT_EQ(theme.font(20, QFont::DemiBold).weight(), QFont::DemiBold);
}

// Plain Qt widgets below the scope take their colours from the theme, and
// pages stay transparent over the background view.
TEST_F(ThemeScopeTest, GivesViewsBelowItTheThemeAndItsPalette)
{
    QWidget host;
    auto* label = new QLabel(&host);
    auto* scope = new ThemeScope(host, AppTheme::dark());
    EXPECT_EQ(ThemeScope::find(label), scope);
    EXPECT_TRUE(ThemeScope::of(label).isDark());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), AppTheme::dark().colors().onSurface);
    EXPECT_EQ(label->palette().color(QPalette::Window).alpha(), 0);

    QWidget outside;
    EXPECT_EQ(ThemeScope::find(&outside), nullptr);
    EXPECT_FALSE(ThemeScope::of(&outside).isDark());
}

// Flipping the brightness tells it once, at the start of the change; a
// change to the same theme tells nothing.
TEST_F(ThemeScopeTest, ReportsEachBrightnessChangeOnce)
{
    QWidget host;
    ThemeScope scope(host);
    QSignalSpy brightness(&scope, &ThemeScope::brightnessChanged);
    scope.setTheme(AppTheme::light());
    EXPECT_EQ(brightness.count(), 0);
    scope.setTheme(AppTheme::dark());
    scope.setTheme(AppTheme::dark());
    ASSERT_EQ(brightness.count(), 1);
    EXPECT_EQ(brightness.at(0).at(0).toBool(), true);
    EXPECT_TRUE(scope.theme().isDark());
    scope.setTheme(AppTheme::light());
    ASSERT_EQ(brightness.count(), 2);
    EXPECT_EQ(brightness.at(1).at(0).toBool(), false);
}

// With animations on, the colours cross-fade over 200 ms: half-way the
// surface lies between the two themes' surfaces, at the end it is the new
// one.
TEST(ThemeScopeAnimation, CrossFadesOverTwoHundredMilliseconds)
{
    ASSERT_TRUE(Motion::animationsEnabled());
    QWidget host;
    ThemeScope scope(host);
    scope.setTheme(AppTheme::dark());
    auto* animation = scope.findChild<QVariantAnimation*>();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->duration(), 200);
    EXPECT_EQ(scope.theme().colors().surface, AppTheme::light().colors().surface);

    animation->setCurrentTime(100);
    const QColor middle = scope.theme().colors().surface;
    EXPECT_LT(middle.red(), 0xFF);
    EXPECT_GT(middle.red(), 0x0F);
    EXPECT_EQ(host.palette().color(QPalette::Base), scope.theme().colors().surfaceContainerLowest);

    animation->setCurrentTime(200);
    EXPECT_EQ(scope.theme(), AppTheme::dark());
}
