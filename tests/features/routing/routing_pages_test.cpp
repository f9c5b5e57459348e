// The per-app routing and split-tunnelling pages bind their models: what
// they show and what their controls do. The logic itself is tested
// headless in routing_screen_model_test.cpp and split_tunnel_models_test.cpp.
#include "core/app/core_graph.h"
#include "core/routing/routing_rules_notifier.h"
#include "core/routing/split_tunnel_notifier.h"
#include "core/util/json_qstring.h"
#include "features/container/app_container.h"
#include "features/routing/app_picker_sheet.h"
#include "features/routing/routing_app_row.h"
#include "features/routing/routing_screen.h"
#include "features/routing/split_tunnel_screen.h"
#include "features/shell/root_view.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_drop_down.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_search_field.h"
#include "features/widgets/bottom_sheet.h"
#include "features/widgets/list_tile.h"
#include "tests/features/routing/routing_test_apps.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/screen_stage.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using Json = nlohmann::ordered_json;
using test::runTask;

// The list sits under the key "value", not at the top level of the script. Each entry carries the
// package name, the shown name and the uid, so a test can tell which of them a page used.
Json appsScript(const QList<InstalledApp>& apps)
{
    // Starting from Json::array() keeps an empty APPS as [], where a default-constructed Json
    // would be null.
    Json list = Json::array();
    for (const InstalledApp& app : apps)
        list.push_back(Json{{"packageName", app.packageName}, {"appName", app.appName}, {"uid", app.uid}});
    return Json{{"value", list}};
}

// Each test has its own stage and follows one order: seed the runner's answers, store what the
// page should find, then open the page and settle.
class RoutingPagesTest : public ::testing::Test {
protected:
    test::ScreenStage stage;

    template <typename W>
    W* find(const QString& name)
    {
        // The search covers the whole view, not just the open page, and gives null unless both the
        // object name and the type W match.
        return stage.view().findChild<W*>(name);
    }
    BottomSheet* sheet() { return stage.view().findChild<BottomSheet*>(); }
};

TEST_F(RoutingPagesTest, TheRoutingPageListsAppsAsPlainTextAndItsEyeAsksForSystemApps)
{
    stage.seed(test::ScreenStage::Seed().runner("getInstalledApps",
                                                appsScript({{"zeal", "<b>Zeal</b>", 41}, {"anki", "Anki", 42}})));
    // The rule is stored with uid 1 while the runner lists the app under 41, so the "Block" shown
    // below has to come from a match on the package name.
    runTask(stage.container().graph().routingRules().upsert(
        {.packageName = "zeal", .uid = 1, .target = RouteTarget::block}));
    stage.open("/routing", {.width = 400, .height = 800});
    stage.settle();
    auto* screen = qobject_cast<RoutingScreen*>(stage.screen());
    ASSERT_NE(screen, nullptr);
    // The rows arrive after the page has settled, so the test runs the event loop until both are
    // there.
    EXPECT_TRUE(QTest::qWaitFor([screen] { return screen->rows().size() == 2; }, 30000));
    // The runner's name is shown as it is, never as markup.
    EXPECT_TRUE(stage.shows("<b>Zeal</b>"));
    // By name alone Anki would be first; the block rule puts Zeal ahead of it.
    EXPECT_EQ(screen->rows().first()->row().packageName, "zeal");
    EXPECT_EQ(screen->rows().first()->dropDown()->currentText(), "Block");
    EXPECT_EQ(QApplication::focusWidget(), find<AppSearchField>("routingSearch")->lineEdit());

    QTest::mouseClick(find<AppIconButton>("routingSystemApps"), Qt::LeftButton);
    stage.settle();
    // The record keeps the calls in order: asked[0] is the page's own load, asked[1] the one the
    // eye caused.
    const QList<MethodCall> asked = stage.runner().callsOf("getInstalledApps");
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].arguments.toMap().value("includeSystem"), false);
    EXPECT_EQ(asked[1].arguments.toMap().value("includeSystem"), true);

    // A pick writes the row's rule.
    EXPECT_TRUE(QTest::qWaitFor([screen] { return screen->rows().size() == 2; }, 30000));
    RoutingAppRowWidget* anki = screen->rows().at(1);
    // findData turns the stored value "direct" into the index the signal carries, so the test does
    // not depend on the order of the choices. Emitting activated stands in for a user's pick
    // without opening the popup.
    emit anki->dropDown()->activated(anki->dropDown()->findData("direct"));
    // Two rules: the block rule for zeal stored at the start and the new one for anki.
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return stage.container().graph().routingRules().state().size() == 2; }, 30000));
    EXPECT_EQ(stage.container().graph().routingRules().state().last().target, RouteTarget::direct);
    // The uid is the one the runner listed for Anki, so the row passes it on with the choice.
    EXPECT_EQ(stage.container().graph().routingRules().state().last().uid, 42);
}

TEST_F(RoutingPagesTest, TheSearchFieldStartsEmptyWhileTheKeptQueryFilters)
{
    stage.seed(test::ScreenStage::Seed().runner("getInstalledApps", appsScript(test::deskApps())));
    // The query is put into the container's memory before the page opens, as if left there by an
    // earlier visit.
    stage.container().routingScreenMemory().query = "gimp";
    stage.open("/routing", {.width = 400, .height = 800});
    stage.settle();
    auto* screen = qobject_cast<RoutingScreen*>(stage.screen());
    ASSERT_NE(screen, nullptr);
    // Of the three desktop apps only gimp-2.10 contains "gimp", so one row proves that the kept
    // query is at work although the field is empty.
    EXPECT_TRUE(QTest::qWaitFor([screen] { return screen->rows().size() == 1; }, 30000));
    EXPECT_EQ(find<AppSearchField>("routingSearch")->text(), "");
}

TEST_F(RoutingPagesTest, SplitTunnellingOffOffersEnableThenTheModesEmptyHint)
{
    stage.seed(test::ScreenStage::Seed().runner("getInstalledApps", appsScript(test::deskApps())));
    stage.open("/split-tunneling", {.width = 400, .height = 800});
    stage.settle();
    EXPECT_TRUE(stage.shows("Split tunnel is off"));
    EXPECT_TRUE(stage.shows("Enable"));
    EXPECT_TRUE(stage.shows("Disabled"));
    QTest::mouseClick(find<AppButton>("splitTunnelEnable"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this] { return stage.shows("Choose the apps that should bypass the VPN"); }, 30000));
    EXPECT_TRUE(stage.shows("Active: 0 apps"));
    // With no app chosen there is nothing to clear, so the button exists but stays hidden.
    EXPECT_FALSE(find<AppButton>("splitTunnelClear")->isVisible());
    // Switching the mode changes the hint of the still empty list from bypassing the VPN to going
    // through it.
    QTest::mouseClick(find<QWidget>("splitTunnelModeInclude"), Qt::LeftButton);
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return stage.shows("Choose the apps that should go through the VPN"); }, 30000));
}

TEST_F(RoutingPagesTest, ThePickersDoneStoresItsSelectionAndADismissalKeepsTheList)
{
    stage.seed(test::ScreenStage::Seed().runner("getInstalledApps", appsScript(test::deskApps())));
    SplitTunnelNotifier& stored = stage.container().graph().splitTunnel();
    // Both settings are stored before the page opens, so its first state already has one chosen
    // app.
    runTask(stored.setEnabled(true));
    runTask(stored.setPackages({"zeal"}));
    stage.open("/split-tunneling", {.width = 400, .height = 800});
    stage.settle();
    EXPECT_TRUE(stage.shows("Apps (1)"));

    ASSERT_TRUE(stage.screen()->open("app-picker"));
    stage.settle();
    ASSERT_NE(sheet(), nullptr);
    auto* picker = find<AppPickerSheet>("appPickerSheet");
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([picker] { return picker->rows().size() == 3; }, 30000));
    EXPECT_TRUE(stage.shows("Selected: 1"));
    EXPECT_EQ(QApplication::focusWidget(), picker->doneButton());
    // A picker row is named by its package name. Anki was not selected, so the click raises the
    // count from 1 to 2.
    QTest::mouseClick(find<ListTile>("appPickerRow:anki"), Qt::LeftButton);
    stage.settle();
    EXPECT_TRUE(stage.shows("Selected: 2"));
    QTest::mouseClick(picker->doneButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&stored] { return stored.state().packages.size() == 2; }, 30000));
    // The order counts too: the newly picked app follows the one that was stored.
    EXPECT_EQ(stored.state().packages, (QStringList{"zeal", "anki"}));

    // Dismissed after a change: nothing is stored.
    ASSERT_TRUE(stage.screen()->open("app-picker"));
    stage.settle();
    // The picker is looked up again because the earlier pointer belonged to the first sheet.
    picker = find<AppPickerSheet>("appPickerSheet");
    ASSERT_NE(picker, nullptr);
    // The pending selection is now empty, so a dismissal that stored it would leave no packages
    // and fail the last check.
    picker->model().deselectAll();
    QTest::keyClick(sheet(), Qt::Key_Escape);
    // A closed sheet may be destroyed already or still exist in its finished state; either one
    // ends the wait.
    EXPECT_TRUE(QTest::qWaitFor([this] { return sheet() == nullptr || sheet()->isFinished(); }, 30000));
    // Settling once more gives a mistaken write time to land before the stored list is compared.
    stage.settle();
    EXPECT_EQ(stored.state().packages, (QStringList{"zeal", "anki"}));
}

} // namespace
} // namespace orbvane
