// The my-server page as the shell shows it, from the page's own fixture:
// what it says, that its parts follow the model, and its pictures.
#include "core/i18n/locale_tag.h"
#include "features/myserver/my_server_page_model.h"
#include "features/myserver/my_server_screen.h"
#include "features/myserver/my_server_wg_section.h"
#include "features/screens/screen.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/list_tile.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/screens/screen_stage.h"
#include "tests/support/test_paths.h"
#include "theme/theme_scope.h"

#include <QFile>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::ScreenStage;

// Parses the file afresh on each call, so a test can seed its stage without sharing data with
// another.
nlohmann::ordered_json pageFixture()
{
    QFile file(QString::fromStdString(test::sourceDir()) + QStringLiteral("/features/myserver/my_server_fixture.json"));
    // An ASSERT macro cannot be used here, as it returns without a value and this function has a
    // result. If the file does not open, the text stays empty and the parser reports the error.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    return nlohmann::ordered_json::parse(text.constBegin(), text.constEnd());
}

TEST(MyServerScreen, ShowsBothServersAndTheOwnServers)
{
    // The order matters: the data is seeded before the page opens, and the stage settles before
    // anything is read from it.
    ScreenStage stage;
    stage.seed(pageFixture());
    stage.open(QStringLiteral("/my-server"));
    stage.settle();
    // The cast gives null when the route leads to some other screen, hence the assertion before
    // the pointer is used.
    auto* screen = qobject_cast<MyServerScreen*>(stage.screen());
    ASSERT_TRUE(screen);
    // The texts pass through fromUtf8 because the subnet line holds an arrow, which is not a
    // Latin-1 character.
    for (const char* text : {"Server is running", "Connecting your devices", "Dacha", "Home PC", "Pixel 8",
                             "Work laptop", "10.66.0.0/24 → 192.168.1.10", "Second server: WireGuard"})
        EXPECT_TRUE(stage.shows(QString::fromUtf8(text))) << text;
    const MyServerPageView& view = screen->model().state();
    ASSERT_TRUE(view.connectRow);
    EXPECT_EQ(view.connectRow->target, "home");
    EXPECT_EQ(view.connectRow->button.key, "homeDisconnect");
    EXPECT_TRUE(view.link.link);
    // The devices are read from the WireGuard section's own model, not from the page's state.
    EXPECT_EQ(screen->wgSection().model().state().devices.size(), 2);
    stage.grab(QStringLiteral("my-server-1200"));
}

TEST(MyServerScreen, NarrowPageStacksTheConnectRow)
{
    ScreenStage stage;
    stage.seed(pageFixture());
    stage.open(QStringLiteral("/my-server"), ScreenStage::Look{.width = 400, .height = 900, .dark = true});
    stage.settle();
    auto* screen = qobject_cast<MyServerScreen*>(stage.screen());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->model().state().connectRow);
    // The stacking is decided in the model's state, so the page's width has to reach the model and
    // not just the layout.
    EXPECT_FALSE(screen->model().state().connectRow->sideBySide);
    stage.grab(QStringLiteral("my-server-400-dark"));
}

// An own server's tile shows its whole address on a phone-wide page as on
// a wide one, and its four actions are there, named, at both widths.
TEST(MyServerScreen, ServerTileShowsItsWholeAddressAndEveryAction)
{
    // Each of the four pairs of width and language gets a new stage, so no layout carries over.
    // Arabic adds a right-to-left page and other button names.
    for (const int width : {400, 1200}) {
        for (const char* language : {"en", "ar"}) {
            ScreenStage stage;
            stage.seed(pageFixture());
            stage.open(QStringLiteral("/my-server"),
                       ScreenStage::Look{.width = width, .height = 900, .language = language});
            stage.settle();
            // The tile's box is found by its object name, so renaming that widget breaks this
            // lookup.
            auto* box = stage.screen()->findChild<QWidget*>(QStringLiteral("my-server-dacha"));
            ASSERT_TRUE(box) << width;
            auto* header = box->findChild<ListTile*>();
            ASSERT_TRUE(header) << width;
            // The address is measured in the font the theme gives this very header, since widths
            // taken from another font would not compare.
            const QFontMetrics metrics(ThemeScope::of(header).font(TextRole::BodyMedium));
            EXPECT_EQ(header->subtitle(), QStringLiteral("dacha.example.net:443"));
            // The space given to the subtitle must be at least as wide as the full text, which
            // leaves no reason to shorten it.
            EXPECT_GE(header->tileGeometry().subtitle.width(), metrics.horizontalAdvance(header->subtitle()))
                << width << " " << language;
            QStringList names;
            for (AppIconButton* button : box->findChildren<AppIconButton*>()) {
                EXPECT_TRUE(button->isVisible()) << width;
                names.append(button->accessibleName());
            }
            const AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(QString::fromLatin1(language)));
            QStringList expected{texts.homeConnect(), texts.myServerWgRename(), texts.myServerForget(),
                                 texts.myServerLanSubnet()};
            // Both lists are sorted because only the set of names matters, not the order of the
            // buttons. Comparing whole lists also catches a fifth button or one without a name.
            names.sort();
            expected.sort();
            EXPECT_EQ(names, expected) << width << " " << language;
        }
    }
}

// A fixture's server in transition is the controller at work: its button
// is off unless the fixture says it is not busy.
TEST(MyServerScreen, FixtureServerInTransitionIsBusy)
{
    struct Case {
        const char* vless;
        bool enabled;
    };
    // Without a busy entry the value follows from the run state: "stopping" and "starting" turn
    // the button off, "running" leaves it on. An explicit "busy":false wins over that, so the
    // third case is enabled although the server is stopping.
    for (const Case& c : {Case{R"({"run":"stopping"})", false}, Case{R"({"run":"starting"})", false},
                          Case{R"({"run":"stopping","busy":false})", true}, Case{R"({"run":"running"})", true}}) {
        ScreenStage stage;
        // Only the vless part is seeded, so the page must also open when the rest of the fixture
        // is absent.
        nlohmann::ordered_json fixture;
        fixture["vless"] = nlohmann::ordered_json::parse(c.vless);
        stage.seed(fixture);
        stage.open(QStringLiteral("/my-server"));
        stage.settle();
        auto* screen = qobject_cast<MyServerScreen*>(stage.screen());
        ASSERT_TRUE(screen) << c.vless;
        EXPECT_EQ(screen->model().state().power.enabled, c.enabled) << c.vless;
    }
}

TEST(MyServerScreen, EmptyPageOffersToAddAServer)
{
    ScreenStage stage;
    // No seed call comes before this, which is what makes the page empty. Arabic is chosen so that
    // the mirrored layout is checked as well.
    stage.open(QStringLiteral("/my-server"), ScreenStage::Look{.width = 800, .height = 800, .language = "ar"});
    stage.settle();
    auto* screen = qobject_cast<MyServerScreen*>(stage.screen());
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->model().state().connectRow);
    EXPECT_TRUE(screen->model().state().clientEmpty);
    EXPECT_EQ(screen->layoutDirection(), Qt::RightToLeft);
    stage.grab(QStringLiteral("my-server-empty-ar"));
}

} // namespace
} // namespace orbvane
