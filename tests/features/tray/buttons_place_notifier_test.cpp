// Where the quick buttons live, and the folder buttons of the slots whose
// folder-launcher switch is on.
#include "core/app/core_services.h"
#include "core/storage/preference_keys.h"
#include "core/storage/routing_repository.h"
#include "features/container/app_container.h"
#include "features/tray/buttons_place_notifier.h"
#include "features/tray/folder_launcher_button_notifier.h"
#include "features/tray/quick_button_notifiers.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/tray_test_stage.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runTask;

// Only C has its switches on and it is not the active slot, so a result that includes C shows that
// the switches of the other slots are read too.
class ButtonsPlaceTest : public ::testing::Test {
protected:
    test::TrayTestStage stage;

    void SetUp() override
    {
        stage.useSlots({"L", "B", "C"}, "B", {"C"});
        // Only the third slot has the folder launcher and the VPN button on.
        stage.pref(stage.scoped(prefkeys::kFolderLauncher.name, "C"), true);
        stage.pref(stage.scoped("orbvane.app.floating_button.v1", "C"), true);
    }
    // Calls pile up over a test, so the latest one belongs to the step just run. At least one call
    // of that method must have been made before.
    QVariantMap last(const char* method) const { return stage.callsOf(method).last(); }
};

TEST_F(ButtonsPlaceTest, FolderLauncherSendsTheFlaggedSlotsUnlessTheButtonsLiveInTheTray)
{
    FolderLauncherButtonNotifier& launcher = stage.app.container().quickButtons().folderLauncherButton();
    runTask(launcher.syncOverlay());
    // C is the third slot, so its n is 3, counted from 1. L and B have no launcher switch set and
    // are left out of the targets, yet accounts still counts all three slots.
    EXPECT_EQ(last("setFolderLauncherOverlay"),
              (QVariantMap{{"enabled", true},
                           {"targets", QVariantList{QVariantMap{
                                           {"n", qint64(3)}, {"clientId", "C"}, {"path", stage.folderOf("C")}}}},
                           {"accounts", qint64(3)}}));
    EXPECT_FALSE(launcher.state()) << "the active slot's switch";

    // Written straight to the preferences, so the next sync has to pick up the new place by
    // itself. C's switch is still on, but in the tray the targets are empty and accounts drops to
    // 1.
    stage.pref(prefkeys::kButtonsPlace.name, "tray");
    runTask(launcher.syncOverlay());
    EXPECT_EQ(last("setFolderLauncherOverlay"),
              (QVariantMap{{"enabled", false}, {"targets", QVariantList{}}, {"accounts", qint64(1)}}));

    stage.pref(prefkeys::kButtonsPlace.name, "both");
    // The place alone is not enough: with C's switch off, no slot is left that wants the launcher.
    stage.pref(stage.scoped(prefkeys::kFolderLauncher.name, "C"), false);
    runTask(launcher.syncOverlay());
    EXPECT_EQ(last("setFolderLauncherOverlay").value("enabled"), QVariant(false));
}

TEST_F(ButtonsPlaceTest, EachPlaceStoresAndRepublishesTheButtonsAndTheSiblingTray)
{
    struct Case {
        const char* place;
        bool floating;
        bool folders;
        bool tray;
    };
    const Case cases[] = {{"tray", false, false, true}, {"float", true, true, false}, {"both", true, true, true}};
    ButtonsPlaceNotifier& place = stage.app.container().quickButtons().buttonsPlace();
    EXPECT_EQ(place.state(), "both") << "the default";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        // Earlier calls stay in the runner's list, so only those from this position on belong to
        // this set().
        const qsizetype before = stage.runner.calls().size();
        runTask(place.set(c.place));
        EXPECT_EQ(place.state(), c.place);
        EXPECT_EQ(stage.app.container().core().routing().getButtonsPlace(), c.place);
        QStringList order;
        for (qsizetype i = before; i < stage.runner.calls().size(); ++i)
            order.append(stage.runner.calls().at(i).method);
        // Each place sends exactly these three calls in this order; a button the place leaves out
        // is still sent, with enabled set to false.
        EXPECT_EQ(order, (QStringList{"setFloatingOverlay", "setFolderLauncherOverlay", "setTallowickTray"}));
        EXPECT_EQ(last("setFloatingOverlay").value("enabled"), QVariant(c.floating));
        EXPECT_EQ(last("setFolderLauncherOverlay").value("enabled"), QVariant(c.folders));
        const QVariantMap tray = last("setTallowickTray");
        EXPECT_EQ(tray.value("enabled"), QVariant(c.tray));
        // Unlike the folder overlay, the tray message keeps all three accounts and slots even when
        // it is disabled, as it is for "float".
        EXPECT_EQ(tray.value("accounts"), QVariant(qint64(3)));
        EXPECT_EQ(tray.value("slots").toList().size(), 3);
        EXPECT_FALSE(tray.contains("vpnStatus"));
    }
    // The last case left "both" stored, and a rejected name must leave it there.
    EXPECT_ANY_THROW(runTask(place.set("everywhere")));
    EXPECT_EQ(stage.app.container().core().routing().getButtonsPlace(), "both") << "nothing stored";
}

} // namespace
} // namespace orbvane
