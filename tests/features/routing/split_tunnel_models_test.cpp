// The split-tunnelling page's logic and its app picker over the app's
// container and a scripted runner: the page's words for the stored record,
// that every change re-applies a running tunnel, and what the picker's
// Done stores.
#include "core/app/core_graph.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/split_tunnel_notifier.h"
#include "core/vpn/vpn_status_notifier.h"
#include "features/container/app_container.h"
#include "features/routing/app_picker_model.h"
#include "features/routing/split_tunnel_screen_model.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/features/routing/routing_test_apps.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"

#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::appsAnswer;
using test::FakeRunnerAnswer;
using test::runTask;
using namespace std::chrono_literals;

// The page models, the pickers and the checks share the one notifier in the container's graph, so
// a change made through a page can be read back from stored and the reverse.
class SplitTunnelModelsTest : public ::testing::Test {
protected:
    // Has to stay the first member: the runner attaches to this fixture's messenger, and container
    // and stored are references into it, all set up in declaration order.
    test::AppContainerFixture app;
    test::FakeRunner runner{app.messenger.platformEnd()};
    AppLocalizations en = lookupAppLocalizations(LocaleTag::parse(u"en"));
    AppContainer& container = app.container();
    SplitTunnelNotifier& stored = container.graph().splitTunnel();

    // Scripted before the test body runs because a picker asks for the list when it loads; a test
    // that needs another answer scripts the same method again.
    void SetUp() override { runner.script("getInstalledApps", appsAnswer(test::deskApps())); }

    void connectTunnel() { test::connectScriptedTunnel(container, runner); }
    // Re-applying a running tunnel goes through stopVpn, so its calls stand for restarts. A plain
    // disconnect would be counted too, so a test that uses this must not make one.
    qsizetype restarts() const { return runner.callsOf("stopVpn").size(); }
    // The picker opened over the stored packages, its list arrived.
    std::unique_ptr<AppPickerModel> openPicker()
    {
        // The picker receives the packages at construction and from then on edits its own
        // selection; the store changes only when a test hands selection() to setPackages.
        auto picker = std::make_unique<AppPickerModel>(container.graph().vpnChannel(), stored.state().packages, en);
        runTask(picker->load());
        return picker;
    }
    static QStringList rowNames(const AppPickerModel& picker)
    {
        QStringList names;
        // Row order and tick go into one string, so a single comparison checks both: a ticked
        // "krita" becomes "krita[x]", an unticked one "krita[ ]".
        for (const AppPickerRow& row : picker.state().rows)
            names.append(row.packageName + (row.checked ? "[x]" : "[ ]"));
        return names;
    }
};

TEST_F(SplitTunnelModelsTest, EnablingWithNoPackagesShowsTheModesEmptyHint)
{
    SplitTunnelScreenModel page(stored, en);
    EXPECT_FALSE(page.state().enabled);
    EXPECT_EQ(page.state().status, "Disabled");
    // While the feature is disabled there is no hint, although the list is just as empty as it is
    // after enabling.
    EXPECT_EQ(page.state().empty, std::nullopt);

    runTask(page.setEnabled(true));
    EXPECT_EQ(page.state().status, "Active: 0 apps");
    EXPECT_EQ(page.state().header, "Apps (0)");
    EXPECT_FALSE(page.state().clear);
    EXPECT_EQ(page.state().empty, "Choose the apps that should bypass the VPN");
    // The first hint came from the mode the store starts in; switching the mode must change the
    // wording even though the list stays empty.
    runTask(page.setMode(SplitTunnelMode::include));
    EXPECT_EQ(page.state().empty, "Choose the apps that should go through the VPN");
}

TEST_F(SplitTunnelModelsTest, EveryChangeReappliesAndTheModeKeepsThePackages)
{
    SplitTunnelScreenModel page(stored, en);
    // Connected before the first change, so that change already counts as a restart.
    connectTunnel();
    runTask(page.setEnabled(true));
    runTask(page.setPackages({"zeal", "anki", "gimp-2.10"}));
    runTask(page.setMode(SplitTunnelMode::include));
    // The mode already chosen re-applies all the same.
    runTask(page.setMode(SplitTunnelMode::include));
    EXPECT_EQ(page.state().packages, (QStringList{"zeal", "anki", "gimp-2.10"}));
    EXPECT_EQ(page.state().status, "Active: 3 apps");
    EXPECT_TRUE(page.state().clear);
    EXPECT_EQ(page.state().empty, std::nullopt);
    runTask(page.removePackage("anki"));
    EXPECT_EQ(page.state().packages, (QStringList{"zeal", "gimp-2.10"}));
    runTask(page.clear());
    EXPECT_TRUE(page.state().packages.isEmpty());
    EXPECT_EQ(page.state().mode, SplitTunnelMode::include);
    // One restart for each call since connecting: setEnabled, setPackages, setMode twice,
    // removePackage and clear make 6. Skipping the repeated mode would give 5.
    EXPECT_EQ(restarts(), 6);
}

TEST_F(SplitTunnelModelsTest, DoneWithoutAChangeStoresTheSameListAndReapplies)
{
    // Both changes come before the tunnel is up, so they add nothing to the restart count checked
    // at the end.
    runTask(stored.setEnabled(true));
    runTask(stored.setPackages({"gimp-2.10", "not-running"}));
    connectTunnel();
    auto picker = openPicker();
    // The count covers the selection, not the visible rows: two packages are selected but only
    // gimp-2.10 has a row to tick.
    EXPECT_EQ(picker->state().selected, "Selected: 2");
    // A selected package that is not running stays selected.
    EXPECT_EQ(rowNames(*picker), (QStringList{"zeal[ ]", "anki[ ]", "gimp-2.10[x]"}));
    runTask(stored.setPackages(picker->selection()));
    EXPECT_EQ(stored.state().packages, (QStringList{"gimp-2.10", "not-running"}));
    // The stored list is equal before and after, and the tunnel is still restarted once.
    EXPECT_EQ(restarts(), 1);
}

TEST_F(SplitTunnelModelsTest, TickingKeepsItsOrderAndDeselectAllEmptiesTheList)
{
    runTask(stored.setPackages({"gimp-2.10"}));
    auto picker = openPicker();
    picker->setChecked("anki", true);
    picker->setChecked("zeal", true);
    // Unticking forgets the old place. From gimp-2.10, anki, zeal this leaves anki, zeal, and
    // ticking again appends gimp-2.10 at the end.
    picker->setChecked("gimp-2.10", false);
    picker->setChecked("gimp-2.10", true);
    EXPECT_EQ(picker->selection(), (QStringList{"anki", "zeal", "gimp-2.10"}));
    EXPECT_TRUE(picker->state().deselectAll);

    picker->deselectAll();
    EXPECT_FALSE(picker->state().deselectAll);
    EXPECT_EQ(picker->state().selected, "Selected: 0");
    runTask(stored.setPackages(picker->selection()));
    EXPECT_TRUE(stored.state().packages.isEmpty());
}

TEST_F(SplitTunnelModelsTest, AnAppPickedTwiceIsListedOnceFirstAndSelected)
{
    const QVariantMap picked{{"packageName", "krita"}, {"appName", "Krita"}, {"uid", 0}, {"isSystem", false}};
    runner.script("pickAppFromDisk", FakeRunnerAnswer::reply(picked));
    auto picker = openPicker();
    runTask(picker->pickFromDisk());
    runTask(picker->pickFromDisk());
    // The second pick of krita adds neither a row nor a selection entry, and picked apps stand
    // above the runner's list.
    EXPECT_EQ(rowNames(*picker), (QStringList{"krita[x]", "zeal[ ]", "anki[ ]", "gimp-2.10[ ]"}));
    EXPECT_EQ(picker->selection(), (QStringList{"krita"}));
    // A picked app the runner also lists running shows once.
    runner.script("pickAppFromDisk", FakeRunnerAnswer::reply(test::appEntry({"anki", "Anki", 0})));
    runTask(picker->pickFromDisk());
    // Rows put the latest pick on top, so anki moves above krita, while the selection checked
    // below keeps the order of picking: krita, then anki.
    EXPECT_EQ(rowNames(*picker), (QStringList{"anki[x]", "krita[x]", "zeal[ ]", "gimp-2.10[ ]"}));
    // A cancelled panel changes nothing.
    runner.script("pickAppFromDisk", FakeRunnerAnswer::reply(QVariant()));
    runTask(picker->pickFromDisk());
    EXPECT_EQ(picker->selection(), (QStringList{"krita", "anki"}));
}

TEST_F(SplitTunnelModelsTest, ThePickerAsksForSystemAppsAndFiltersByNameOrPackage)
{
    auto picker = openPicker();
    ASSERT_EQ(runner.callsOf("getInstalledApps").size(), 1);
    // The argument is checked on the recorded call, since the rows alone would not show whether
    // system apps were asked for.
    EXPECT_EQ(runner.callsOf("getInstalledApps").first().arguments.toMap().value("includeSystem"), true);
    // Upper case on purpose: the match must ignore case to find gimp-2.10.
    picker->setSearch("GIMP");
    EXPECT_EQ(rowNames(*picker), (QStringList{"gimp-2.10[ ]"}));
    picker->setSearch("2.10");
    EXPECT_EQ(rowNames(*picker), (QStringList{"gimp-2.10[ ]"}));
    picker->setSearch("none such");
    EXPECT_EQ(picker->state().body, AppPickerView::Body::empty);
    EXPECT_EQ(picker->state().text, "Nothing found");
}

TEST_F(SplitTunnelModelsTest, ThePickersOlderListAnswerNeverReplacesANewerOne)
{
    runner.script("getInstalledApps",
                  QList<FakeRunnerAnswer>{appsAnswer({{"old", "Old", 1}}, 300ms), appsAnswer(test::deskApps())});
    AppPickerModel picker(container.graph().vpnChannel(), {}, en);
    // A QCoro task starts running when it is called, so both requests are under way before either
    // is awaited; the first takes the answer delayed by 300 ms.
    QCoro::Task<void> first = picker.load();
    QCoro::Task<void> second = picker.load();
    runTask(std::move(second));
    // Awaiting the slow load last makes sure its late answer has arrived before the rows are
    // checked; without this the test could pass too early.
    runTask(std::move(first));
    EXPECT_EQ(rowNames(picker), (QStringList{"zeal[ ]", "anki[ ]", "gimp-2.10[ ]"}));
}

TEST_F(SplitTunnelModelsTest, AFailedListShowsItsTextAndOnlyPickedAppsRemainWithoutAHandler)
{
    runner.script("getInstalledApps", FakeRunnerAnswer::error("denied"));
    auto failed = openPicker();
    EXPECT_EQ(failed->state().body, AppPickerView::Body::error);
    EXPECT_EQ(failed->state().text, "Failed to load: PlatformException(denied, )");

    // A runner without the method counts as an empty list, not as a failure, so the body is empty
    // instead of error and picking from disk still adds a row.
    runner.script("getInstalledApps", FakeRunnerAnswer::missing());
    runner.script("pickAppFromDisk", FakeRunnerAnswer::reply(test::appEntry({"krita", "Krita", 0})));
    auto picker = openPicker();
    EXPECT_EQ(picker->state().body, AppPickerView::Body::empty);
    runTask(picker->pickFromDisk());
    EXPECT_EQ(rowNames(*picker), (QStringList{"krita[x]"}));
}

} // namespace
} // namespace orbvane
