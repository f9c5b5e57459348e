#include "theme/animations_off.h"
#include "theme/app_theme.h"
#include "theme/motion.h"
#include "theme/theme_scope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRawFont>
#include <QSignalSpy>
#include <QTextLayout>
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
    AnimationsOff animationsOff;
};

} // namespace

// The light scheme: the tonal-spot roles of the brand seed, primary and
// secondary set to a darker green of the brand's hue with white text on it,
// and the brand's own light roles on top.
TEST(AppTheme, LightSchemeIsTheSeedSchemeWithTheBrandOverrides)
{
    const AppTheme theme = AppTheme::light();
    EXPECT_FALSE(theme.isDark());
    const ColorScheme& c = theme.colors();
    expectRoles({
        // The brand green's hue, dark enough for text on light surfaces.
        {"primary", c.primary, AppTheme::lightPrimaryColor},
        {"secondary", c.secondary, AppTheme::lightPrimaryColor},
        {"surface", c.surface, 0xFFFFFFFF},
        {"onSurface", c.onSurface, 0xFF0D1A12},
        {"onSurfaceVariant", c.onSurfaceVariant, 0xFF2F4438},
        {"outline", c.outline, 0xFF6B7F73},
        {"outlineVariant", c.outlineVariant, 0xFFAFC0B5},
        {"primaryContainer", c.primaryContainer, 0xFFBCE8D3},
        {"secondaryContainer", c.secondaryContainer, 0xFFBCE8D3},
        {"onPrimaryContainer", c.onPrimaryContainer, 0xFF0A2B1C},
        {"onSecondaryContainer", c.onSecondaryContainer, 0xFF0A2B1C},
        {"onPrimary", c.onPrimary, 0xFFFFFFFF},
        {"onSecondary", c.onSecondary, 0xFFFFFFFF},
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

// The desktop's font is the app font, the body text; every role is a fixed
// ratio of it, so a desktop with one and a half times the font gets one and
// a half times every size.
TEST(AppTheme, EveryRoleFollowsTheDesktopFont)
{
    const QFont desktop = QGuiApplication::font();
    QFont base = desktop;
    base.setPointSizeF(10);
    QGuiApplication::setFont(base);
    const AppTheme theme = AppTheme::light();
    EXPECT_DOUBLE_EQ(AppTheme::appFont().pointSizeF(), 10);
    struct RoleSize {
        TextRole role;
        double ratio;
    };
    const RoleSize roles[] = {
        {TextRole::HeadlineSmall, 24.0 / 14}, {TextRole::TitleLarge, 22.0 / 14}, {TextRole::TitleMedium, 16.0 / 14},
        {TextRole::TitleSmall, 1.0},          {TextRole::BodyLarge, 16.0 / 14},  {TextRole::BodyMedium, 1.0},
        {TextRole::BodySmall, 12.0 / 14},     {TextRole::LabelLarge, 1.0},       {TextRole::LabelMedium, 12.0 / 14},
        {TextRole::LabelSmall, 11.0 / 14},
    };
    std::vector<double> before;
    for (const RoleSize& r : roles) {
        before.push_back(theme.font(r.role).pointSizeF());
        EXPECT_NEAR(before.back(), 10 * r.ratio, 1e-9) << static_cast<int>(r.role);
    }
    base.setPointSizeF(15);
    QGuiApplication::setFont(base);
    EXPECT_DOUBLE_EQ(theme.font(TextRole::BodyMedium).pointSizeF(), 15);
    for (std::size_t i = 0; i < std::size(roles); ++i) {
        EXPECT_NEAR(theme.font(roles[i].role).pointSizeF(), 1.5 * before[i], 1e-9) << static_cast<int>(roles[i].role);
    }
    EXPECT_NEAR(theme.scaledFont(18.0 / 14, QFont::DemiBold).pointSizeF(), 15 * 18.0 / 14, 1e-9);
    EXPECT_EQ(theme.scaledFont(1.5, QFont::DemiBold).weight(), QFont::DemiBold);
    QGuiApplication::setFont(desktop);
}

// The Noto faces come before DejaVu, so Arabic, Hebrew and CJK text takes
// the Noto face of its script rather than DejaVu's or a box.
TEST(AppTheme, AppFontPrefersTheNotoFacesOfEachScript)
{
    const QStringList families = AppTheme::appFont().families();
    ASSERT_FALSE(families.isEmpty());
    EXPECT_EQ(families.first(), QStringLiteral("Noto Sans"));
    const qsizetype arabic = families.indexOf(QStringLiteral("Noto Sans Arabic"));
    const qsizetype dejavu = families.indexOf(QStringLiteral("DejaVu Sans"));
    ASSERT_GE(arabic, 0);
    EXPECT_TRUE(dejavu < 0 || arabic < dejavu);
    EXPECT_TRUE(families.contains(QStringLiteral("Noto Sans CJK SC")));
}

TEST(AppTheme, ArabicTextIsSetInNotoSansArabic)
{
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Sans Arabic"))) {
        GTEST_SKIP() << "Noto Sans Arabic is not installed";
    }
    // One word: the space between two would come from the Latin face.
    QTextLayout layout(QStringLiteral("مرحبا"), AppTheme::appFont());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty());
    for (const QGlyphRun& run : runs) {
        EXPECT_EQ(run.rawFont().familyName(), QStringLiteral("Noto Sans Arabic"));
    }
}

// In the Arabic interface a phrase, spaces included, is set in the Arabic
// face as one run: with the Latin face's spaces between its words, a final
// letter before a space lost its joining and showed a stray mark.
TEST(AppTheme, AnArabicPhraseIsOneFaceInTheRightToLeftInterface)
{
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Sans Arabic"))) {
        GTEST_SKIP() << "Noto Sans Arabic is not installed";
    }
    const auto facesOf = [](const QString& text) {
        QTextLayout layout(text, AppTheme::appFont());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QStringList faces;
        for (const QGlyphRun& run : layout.glyphRuns())
            faces.append(run.rawFont().familyName());
        return faces;
    };
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    const QStringList arabic = facesOf(QStringLiteral("القفل على هذا الجهاز"));
    const QStringList latin = facesOf(QStringLiteral("Berlin"));
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(arabic, QStringList{QStringLiteral("Noto Sans Arabic")});
    EXPECT_EQ(latin, QStringList{QStringLiteral("Noto Sans")}) << "Latin letters keep the Latin face";
    EXPECT_EQ(AppTheme::appFont().families().first(), QStringLiteral("Noto Sans"));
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
    // Plain widgets write in the app's body text.
    const QFont body = AppTheme::dark().font(TextRole::BodyMedium);
    EXPECT_DOUBLE_EQ(label->font().pointSizeF(), body.pointSizeF());
    EXPECT_EQ(label->font().families(), body.families());
    auto* field = new QLineEdit(&host);
    EXPECT_DOUBLE_EQ(field->font().pointSizeF(), body.pointSizeF());
    // A larger desktop font reaches them too.
    const QFont desktop = QApplication::font();
    ASSERT_GT(desktop.pointSizeF(), 0);
    QFont doubled = desktop;
    doubled.setPointSizeF(2 * desktop.pointSizeF());
    QApplication::setFont(doubled);
    EXPECT_NEAR(label->font().pointSizeF(), 2 * body.pointSizeF(), 1e-9);
    QApplication::setFont(desktop);
    EXPECT_NEAR(label->font().pointSizeF(), body.pointSizeF(), 1e-9);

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
// Animations are off exactly while a switch lives, however they nest, so a
// test cannot leave them off (or on) for the next one.
TEST(ThemeScopeAnimation, AnimationsAreOffWhileASwitchLives)
{
    ASSERT_TRUE(Motion::animationsEnabled());
    {
        AnimationsOff outer;
        EXPECT_EQ(Motion::duration(Motion::shortMs), 0);
        {
            AnimationsOff inner;
            EXPECT_FALSE(Motion::animationsEnabled());
        }
        EXPECT_FALSE(Motion::animationsEnabled()) << "the outer switch still holds";
    }
    EXPECT_TRUE(Motion::animationsEnabled());
    EXPECT_EQ(Motion::duration(Motion::shortMs), Motion::shortMs);
}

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
