/*
 * Checks how the shell picks, switches and leaves its tabs. The plain tests call ShellModel's
 * static functions on tab lists built from the app's translations, so they need no router or
 * hooks. The fixture tests drive one model over a real router and read the outcome from the
 * router's location, the reset tick and a shared list of hook names, whose order is the order of
 * the calls.
 */
#include "features/router/app_router.h"
#include "features/shell/app_back_handler_slot.h"
#include "features/shell/reset_tick_notifier.h"
#include "features/shell/shell_model.h"
#include "l10n/app_localizations_lookup.h"

#include <gtest/gtest.h>

using namespace orbvane;

namespace {

// The expected numbers in the tests below are positions in this list: 1 is home, 2 the folder tab,
// 6 settings.
QList<ShellDestination> englishDestinations()
{
    return ShellModel::destinationsFor(lookupAppLocalizations(LocaleTag(QStringLiteral("en"))));
}

// The model over a router, with every hook recorded.
class ShellModelTest : public ::testing::Test {
protected:
    // The hooks read and write the fixture's members when they are called, so a test can change
    // vpnState between two Back presses and the model sees the new value.
    ShellModelTest()
        : model(router, resetTick, backHandler,
                ShellModel::Hooks{
                    .closeOverlays = [this] { events.append("close"); },
                    .vpnState = [this] { return vpnState; },
                    .moveToBackground = [this] { events.append("background"); },
                    .closeWindow = [this] { events.append("closeWindow"); },
                })
    {
    }

    AppRouter router;
    ResetTickNotifier resetTick;
    AppBackHandlerSlot backHandler;
    std::optional<VpnState> vpnState;
    QStringList events;
    // Declared last because it is built from the members above: they exist before it and are
    // destroyed after it.
    ShellModel model;
};

} // namespace

TEST(ShellModel, HasTheSevenTabsInOrderWithTheirLabels)
{
    const auto tabs = englishDestinations();
    QStringList paths;
    QStringList labels;
    for (const auto& tab : tabs) {
        paths.append(tab.path);
        labels.append(tab.label);
    }
    EXPECT_EQ(paths, (QStringList{"/premium", "/", "/folder-browser", "/webdav-client", "/quick-settings", "/my-server",
                                  "/settings"}));
    EXPECT_EQ(labels,
              (QStringList{"Subscription", "Home", "My folder", "Client", "Quick settings", "My server", "Settings"}));
    const auto russian = ShellModel::destinationsFor(lookupAppLocalizations(LocaleTag(QStringLiteral("ru"))));
    EXPECT_EQ(russian[1].label, "Главная");
}

TEST(ShellModel, SelectsTheTabOfEveryRoute)
{
    const auto tabs = englishDestinations();
    // Pages without a tab of their own fall into two groups: the server, routing, split-tunneling
    // and log pages count as settings (6), while the others, such as /app-lock, fall back to home
    // (1).
    const QMap<QString, int> expected{
        {"/", 1},
        {"/quick-settings", 4},
        {"/servers", 6},
        {"/servers/add", 6},
        {"/servers/edit/x", 6},
        {"/routing", 6},
        {"/split-tunneling", 6},
        {"/settings", 6},
        {"/app-lock", 1},
        {"/ignore-rules", 1},
        {"/premium", 0},
        {"/reset-password", 1},
        {"/confirm-login", 1},
        {"/confirm-contact", 1},
        {"/logs", 6},
        {"/folder-browser", 2},
        {"/webdav-client", 3},
        {"/mock-location", 1},
        {"/my-server", 5},
    };
    for (const AppRoute& route : appRoutes()) {
        const QString location = QString(route.pattern).replace(":id", "x");
        SCOPED_TRACE(location.toStdString());
        // A route missing from the table has to stop here: value() would return 0 for it, which is
        // also the index of the first tab, so the comparison could pass by accident.
        ASSERT_TRUE(expected.contains(location));
        EXPECT_EQ(ShellModel::selectedIndex(location, tabs), expected.value(location));
    }
    // Without a home tab the first one stands in.
    EXPECT_EQ(ShellModel::selectedIndex("/mock-location", tabs.mid(2)), 0);
}

// A positive velocity moves one tab back and a negative one moves one tab on, if it is fast
// enough. For example, tab 2 at 250 gives tab 1, which is home, but tab 1 at 400 would give tab 0,
// the account tab, and so has no target.
TEST(ShellModel, SwipesToTheNeighbouringTabButNeverOntoTheAccountTab)
{
    const auto tabs = englishDestinations();
    struct Case {
        int selected;
        std::optional<double> velocity;
        std::optional<QString> target;
    };
    for (const Case& c : {
             Case{1, 400, std::nullopt},                                         // home, rightwards: the account tab
             Case{1, -400, "/folder-browser"},                                   // home, leftwards
             Case{6, -400, std::nullopt},                                        // settings, leftwards: nothing beyond
             Case{6, 400, "/my-server"},                                         // settings, rightwards
             Case{2, 250, "/"},                                                  // exactly the threshold counts
             Case{2, 249, std::nullopt},                                         // too slow
             Case{2, -249.9, std::nullopt}, Case{2, std::nullopt, std::nullopt}, // no velocity
             Case{0, 0 + 300.0, std::nullopt},                                   // before the first tab
         }) {
        SCOPED_TRACE(c.selected);
        EXPECT_EQ(ShellModel::swipeTarget(c.selected, c.velocity, tabs), c.target);
    }
}

TEST_F(ShellModelTest, ChoosingATabClosesOverlaysAndTheFolderTabRestartsTheFileManager)
{
    model.goTo("/settings");
    EXPECT_EQ(router.location(), "/settings");
    EXPECT_EQ(resetTick.state(), 0);
    model.goTo("/folder-browser");
    // Choosing the tab that is already open still counts: the two calls bring the tick from 0 to
    // 2.
    model.goTo("/folder-browser");
    EXPECT_EQ(router.location(), "/folder-browser");
    EXPECT_EQ(resetTick.state(), 2);
    EXPECT_EQ(events, (QStringList{"close", "close", "close"}));
}

TEST_F(ShellModelTest, BackAsksThePageFirstThenGoesHome)
{
    router.go("/folder-browser");
    bool inSubFolder = true;
    // True means the page used up Back itself. The exchange gives true once and false afterwards,
    // so the first press stays on the folder page and the second goes home.
    backHandler.handler = [&] { return std::exchange(inSubFolder, false); };
    model.handleBack();
    EXPECT_EQ(router.location(), "/folder-browser");
    model.handleBack();
    EXPECT_EQ(router.location(), "/");

    backHandler.handler = nullptr;
    router.go("/confirm-login?token=x");
    model.handleBack();
    EXPECT_EQ(router.location(), "/");
    EXPECT_TRUE(events.filter("closeWindow").isEmpty());

    // Home with a query is not home yet: Back first goes to "/" itself.
    router.go("/?from=tray");
    model.handleBack();
    EXPECT_EQ(router.location(), "/");
    EXPECT_TRUE(events.filter("closeWindow").isEmpty());
}

TEST_F(ShellModelTest, BackOnHomeHidesTheAppWhileTheVpnIsUpAndClosesItsWindowOtherwise)
{
    for (const auto& [state, event] :
         std::initializer_list<std::pair<std::optional<VpnState>, const char*>>{{VpnState::connected, "background"},
                                                                                {VpnState::connecting, "background"},
                                                                                {VpnState::disconnected, "closeWindow"},
                                                                                {VpnState::error, "closeWindow"},
                                                                                {std::nullopt, "closeWindow"}}) {
        // One fixture serves all five states, so earlier events must go: each press has to produce
        // exactly one event, without closing overlays.
        events.clear();
        vpnState = state;
        model.handleBack();
        EXPECT_EQ(events, QStringList{event});
        EXPECT_EQ(router.location(), "/");
    }
}
