// The tray bridge: the runner's calls on "orbvane/tray" and "orbvane/vpn",
// their arguments, the VPN toggle, the file-server switches, the capture
// calls, and what it pushes to the status-bar item and the sibling tray.
#include "channel/method_channel.h"
#include "channel/platform_exception.h"
#include "core/app/account_records.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_services.h"
#include "core/fileserver/file_server_controller.h"
#include "core/storage/preference_keys.h"
#include "core/storage/routing_repository.h"
#include "features/container/app_container.h"
#include "features/router/app_router.h"
#include "features/security/app_lock_controller.h"
#include "features/security/security_services.h"
#include "features/shell/shell_services.h"
#include "features/tray/tray_bridge.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/tray_test_stage.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runTask;
using Json = nlohmann::ordered_json;

// Most tests call the bridge's handler directly and then read what the stage recorded: operations,
// notices and calls to the runner. The stage is declared before the bridge, so the bridge is
// destroyed first, while the container it was built on still exists.
class TrayBridgeTest : public ::testing::Test {
protected:
    test::TrayTestStage stage;
    std::unique_ptr<TrayBridge> bridge;

    // B is active. L and B have folders and C has none, so C serves as the slot whose files cannot
    // be served or saved.
    void SetUp() override { stage.useSlots({"L", "B", "C"}, "B", {"L", "B"}); }
    // Replaces any earlier bridge. The new one is built before the old one is destroyed, so both
    // exist for a moment.
    TrayBridge& make()
    {
        bridge = std::make_unique<TrayBridge>(stage.app.container(), stage.shell(), stage.hooks());
        return *bridge;
    }
    // Makes the bridge on first use, so a test can prepare the stage beforehand. It settles after
    // the reply so that follow-up work is done before the checks; when the handler throws, the
    // exception passes through and settle() is skipped.
    QVariant call(const QString& method, const QVariant& arguments = {})
    {
        if (!bridge)
            make();
        QVariant reply = runTask(bridge->handle(method, arguments));
        stage.settle();
        return reply;
    }
    void status(const char* word)
    {
        stage.runner.pushStatus(QString::fromLatin1(word));
        stage.settle();
    }
    void owner(const QString& id) { stage.pref(prefkeys::kVpnOwner.name, id.toStdString()); }
};

// --- arguments ---------------------------------------------------------------------

TEST_F(TrayBridgeTest, ArgumentsAreAMapWithTextOrATypeErrorReachesTheRunner)
{
    struct Case {
        const char* name;
        QVariant arguments;
        bool typeError;
        QString switchedTo; // empty: no slot switch
    };
    // No arguments, an empty map and an empty "clientId" all mean the active slot. A list in place
    // of the map, or an id that is not text, is a type error: the number 5 is not turned into "5".
    const Case cases[] = {
        {"none", QVariant(), false, {}},
        {"empty map", QVariantMap{}, false, {}},
        {"empty clientId: the active slot", QVariantMap{{"clientId", ""}}, false, {}},
        {"another slot", QVariantMap{{"clientId", "C"}}, false, "C"},
        {"a list", QVariantList{"C"}, true, {}},
        {"a numeric clientId", QVariantMap{{"clientId", qint64(5)}}, true, {}},
        {"a boolean clientId", QVariantMap{{"clientId", true}}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts with B active again, because the "another slot" row switches to C.
        stage.useSlots({"L", "B", "C"}, "B", {});
        stage.operations.clear();
        make();
        bool failed = false;
        try {
            call("toggle", c.arguments);
        } catch (const PlatformException& error) {
            failed = true;
            EXPECT_EQ(error.code(), "TypeError");
        }
        EXPECT_EQ(failed, c.typeError);
        if (c.typeError) {
            // The arguments are checked before anything runs, so a bad call must leave no slot
            // switch and no connect behind.
            EXPECT_TRUE(stage.operations.isEmpty()) << stage.operations.join(", ").toStdString();
            continue;
        }
        // The stored active id and the provider's state are checked apart, because a switch that
        // reached only the store would leave the provider on the old slot.
        EXPECT_EQ(stage.app.container().core().routing().getOrCreateClientId(),
                  c.switchedTo.isEmpty() ? "B" : c.switchedTo);
        EXPECT_EQ(stage.app.container().accounts().activeSlotId().state(), c.switchedTo.isEmpty() ? "B" : c.switchedTo)
            << "the active-slot provider is read again";
        // No VPN status was reported on this stage, so the toggle connects, after the slot switch
        // when there is one.
        EXPECT_TRUE(stage.operations.contains(R"(connect {"freshConfig":true})"));
    }
}

TEST_F(TrayBridgeTest, AnUnknownNameIsAnsweredWithNullOnBothChannels)
{
    // start() is needed here because the calls come in through the channels and not through
    // handle().
    make().start();
    for (const char* channelName : {"orbvane/tray", "orbvane/vpn"}) {
        MethodChannel channel(QString::fromLatin1(channelName), stage.app.messenger.platformEnd());
        const QVariant reply = runTask(channel.invokeMethod("noSuchMethod", QVariantMap{{"clientId", "B"}}));
        EXPECT_TRUE(reply.isNull()) << channelName;
        // With no capture scripted, no recording starts and the answer is false. A non-null answer
        // shows that the name was recognised, in contrast to the null above.
        const QVariant record = runTask(channel.invokeMethod("recordToggle", QVariantMap{}));
        EXPECT_EQ(record, QVariant(false)) << channelName << ": a known name runs";
    }
}

// --- the VPN toggle ------------------------------------------------------------------

TEST_F(TrayBridgeTest, ToggleFollowsTheStatusAndLeavesAnotherSlotsTunnelAlone)
{
    struct Case {
        const char* status; // nullptr: none reported yet
        const char* owner;
        QString operation; // empty: nothing
    };
    // With no status, "error" or "disconnected" the toggle connects, even if C is still stored as
    // the owner. With "connected" or "paused" it disconnects when the owner is empty or the active
    // slot B. While C owns a tunnel that is connecting or up, a press for B does nothing.
    const Case cases[] = {
        {nullptr, "", R"(connect {"freshConfig":true})"},
        {"error", "", R"(connect {"freshConfig":true})"},
        {"disconnected", "C", R"(connect {"freshConfig":true})"},
        {"connected", "", "disconnect"},
        {"connected", "B", "disconnect"},
        {"paused", "", "disconnect"},
        {"connecting", "C", ""},
        {"connected", "C", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status ? c.status : "none") + " owner " + c.owner);
        // A stage of its own for each row, since a status pushed once cannot be taken back to
        // "none reported yet".
        test::TrayTestStage fresh;
        fresh.useSlots({"L", "B", "C"}, "B", {});
        fresh.pref(prefkeys::kVpnOwner.name, c.owner);
        // Gives the runner an answer to stopVpn for the rows that disconnect.
        fresh.runner.script("stopVpn", test::FakeRunnerAnswer::reply({}));
        if (c.status) {
            fresh.runner.pushStatus(QString::fromLatin1(c.status));
            fresh.settle();
        }
        TrayBridge toggling(fresh.app.container(), fresh.shell(), fresh.hooks());
        EXPECT_TRUE(runTask(toggling.handle("toggle", {})).isNull());
        fresh.settle();
        // The whole list is compared, so an extra operation fails the row as surely as a missing
        // one.
        EXPECT_EQ(fresh.operations, c.operation.isEmpty() ? QStringList() : QStringList{c.operation});
    }
}

// --- file servers ----------------------------------------------------------------------

TEST_F(TrayBridgeTest, RemoteToggleLeavesTheRelayAloneWhenTheServerDoesNotStart)
{
    // C has no folder, so its server cannot start.
    EXPECT_TRUE(call("remoteToggle", QVariantMap{{"clientId", "C"}}).isNull());
    // The failed start is the only operation: nothing follows for the relay, and the active slot
    // is not switched to C.
    EXPECT_EQ(stage.operations, (QStringList{R"(start {"clientId":"C"})"}));
    EXPECT_FALSE(stage.app.services().fileServerController("C")->state().running);
    // The relay setting also stays off, so a later start of this server would not find it switched
    // on by this press.
    EXPECT_FALSE(stage.app.services().fileServerController("C")->state().config.remoteEnabled);
    EXPECT_EQ(stage.callsOf("setFolderLauncherOverlay").size(), 1) << "the slot buttons are refreshed";
    EXPECT_EQ(stage.callsOf("setTallowickTray").size(), 1);
}

// --- activation, redraw and the lock ------------------------------------------------------

TEST_F(TrayBridgeTest, ForceRedrawLocksAnAppWithAPinAndAnswersWhileLocked)
{
    AppLockController& lock = stage.app.container().security().appLock();
    runTask(lock.load());
    runTask(lock.setPin("2468"));
    // Setting a PIN does not lock the app by itself, so the lock seen below comes from
    // forceRedraw.
    ASSERT_FALSE(lock.state().locked);

    EXPECT_TRUE(call("forceRedraw").isNull());
    EXPECT_TRUE(lock.state().locked);
    EXPECT_TRUE(stage.operations.contains("lock"));

    // Locked, the runner's buttons still work.
    stage.operations.clear();
    call("toggle", QVariantMap{{"clientId", "C"}});
    // The slot switch comes first and the toggle's own work after it. Only the first entry is
    // checked, which is enough to show that the lock does not hold the call back.
    EXPECT_EQ(stage.operations.first(), R"(switchActiveSlot {"clientId":"C"})");
}

TEST_F(TrayBridgeTest, ActivateSlotFolderEndsOnTheFileManagerWithTheStackAtItsFirstPage)
{
    auto pushed = stage.pages().push(new QWidget);
    auto pushedAgain = stage.pages().push(new QWidget);
    // Two pushes give a depth of 2, so the first page is not counted and a depth of 0 means that
    // it is the one showing.
    ASSERT_EQ(stage.pages().depth(), 2);

    EXPECT_TRUE(call("activateSlot", QVariantMap{{"clientId", "C"}, {"target", "folder"}}).isNull());
    EXPECT_EQ(stage.pages().depth(), 0);
    EXPECT_EQ(stage.app.container().shell().router().location(), "/folder-browser");
    EXPECT_EQ(stage.app.container().core().routing().getOrCreateClientId(), "C");

    // Without a shown shell only the slot changes.
    stage.screenShown = false;
    // Moves the router off the file manager first; otherwise the old location would hide a
    // navigation that should not happen.
    stage.app.container().shell().router().go("/");
    call("activateSlot", QVariantMap{{"clientId", "B"}, {"target", "folder"}});
    EXPECT_EQ(stage.app.container().shell().router().location(), "/");
    EXPECT_EQ(stage.app.container().core().routing().getOrCreateClientId(), "B");
    // "target" has to be text just as "clientId" does, so a number is refused with an exception.
    EXPECT_THROW(call("activateSlot", QVariantMap{{"target", qint64(1)}}), PlatformException);
}

// --- what the sibling tray and the status-bar item get -----------------------------------------

TEST_F(TrayBridgeTest, TrayQueryCarriesEverySlotWithTheActiveOnesLiveState)
{
    // These flags are written straight to the store for C, which has no live controller in this
    // test, so the query has only the stored values to go by.
    stage.pref(stage.scoped("fs_running", "C"), true);
    stage.pref(stage.scoped("fs_remote_enabled", "C"), true);
    stage.pref(stage.scoped("fs_running", "B"), true);           // stored, but not running now
    // The call matters for its side effect: it creates B's controller, whose state is "not
    // running". The query must then prefer that state to the stored true.
    ASSERT_TRUE(stage.app.services().fileServerController("B")); // made: its live state counts
    stage.pref(prefkeys::kVpnOwner.name, "C");
    status("connected");

    EXPECT_TRUE(call("trayQuery").isNull());
    const auto sent = stage.callsOf("setTallowickTray");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("enabled"), QVariant(true));
    EXPECT_EQ(sent[0].value("accounts"), QVariant(qint64(3)));
    EXPECT_EQ(sent[0].value("vpnStatus"), QVariant("connected"));
    const QVariantList slotList = sent[0].value("slots").toList();
    ASSERT_EQ(slotList.size(), 3);
    // The numbers are collected in the order sent, so this checks both the numbering from 1 and
    // the order of the slots. It also backs the indexes below, where 1 is B and 2 is C.
    QList<qint64> numbers;
    for (const QVariant& entry : slotList)
        numbers.append(entry.toMap().value("n").toLongLong());
    EXPECT_EQ(numbers, (QList<qint64>{1, 2, 3}));
    const QVariantMap b = slotList[1].toMap();
    const QVariantMap c = slotList[2].toMap();
    EXPECT_EQ(b.value("fsRunning"), QVariant(false)) << "the active slot's live state, not the stored flag";
    EXPECT_EQ(c.value("fsRunning"), QVariant(true)) << "another slot's stored flag";
    EXPECT_EQ(c.value("fsRemote"), QVariant(true));
    EXPECT_EQ(c.value("vpnOwner"), QVariant(true));
    EXPECT_EQ(c.value("syncing"), QVariant(false));
    EXPECT_EQ(slotList[0].toMap().value("syncing"), QVariant(false));

    // Placing the buttons as "float" still sends the tray message, but with "enabled" false, so
    // the sibling tray is told to go off and not left with old data.
    stage.pref(prefkeys::kButtonsPlace.name, "float");
    call("trayQuery");
    EXPECT_EQ(stage.callsOf("setTallowickTray").last().value("enabled"), QVariant(false));
}

// The bridge remembers the last value it sent and stays quiet while it is unchanged. The test
// follows the full list of values, so both a repeated and a missing send show up.
TEST_F(TrayBridgeTest, OwnershipIsSentOnChangeAndAFailedSendIsRepeated)
{
    stage.runner.script("setVpnOwnedByOther", test::FakeRunnerAnswer::reply({}));
    owner("");
    make().start();
    stage.settle();
    const auto values = [this] {
        QList<bool> sent;
        for (const QVariantMap& call : stage.callsOf("setVpnOwnedByOther"))
            sent.append(call.value("value").toBool());
        return sent;
    };
    EXPECT_EQ(values(), QList<bool>{false}) << "no owner stored: false, once";

    // The tunnel runs for L; switching to B and to C sends true once.
    owner("L");
    runTask(stage.app.container().core().routing().switchActiveSlot("C"));
    // The switch above goes through the repository, so the provider has to be invalidated before
    // it reads the new id and the bridge can react.
    stage.app.container().accounts().activeSlotId().invalidate();
    stage.settle();
    // Another status gives the bridge a further occasion to push. The value is still true, so the
    // list must not grow.
    status("connected");
    EXPECT_EQ(values(), (QList<bool>{false, true}));
    // Back to the owner: false once.
    runTask(stage.app.container().core().routing().switchActiveSlot("L"));
    stage.app.container().accounts().activeSlotId().invalidate();
    stage.settle();
    status("connected");
    EXPECT_EQ(values(), (QList<bool>{false, true, false}));

    // A failed send is forgotten, so the next push sends it again.
    stage.runner.script("setVpnOwnedByOther", test::FakeRunnerAnswer::error("busy"));
    // Going from the owner L to B changes the value from false to true, so a send is tried and
    // meets the "busy" error.
    runTask(stage.app.container().core().routing().switchActiveSlot("B"));
    stage.app.container().accounts().activeSlotId().invalidate();
    stage.settle();
    stage.runner.script("setVpnOwnedByOther", test::FakeRunnerAnswer::reply({}));
    bridge->pushVpnOwnership();
    stage.settle();
    // The fourth entry is the send that failed and the fifth is its repeat. Without forgetting the
    // failed value, the bridge would take true as already sent and the runner would never learn of
    // it.
    EXPECT_EQ(values(), (QList<bool>{false, true, false, true, true}));
    // The repeat was accepted, so a further push with the same value sends nothing.
    bridge->pushVpnOwnership();
    stage.settle();
    EXPECT_EQ(values().size(), 5) << "sent once it was taken";
}

// --- capture calls and overlay actions ------------------------------------------------------------

TEST_F(TrayBridgeTest, OverlayActionsRunForTheirSlotAndClearOnlyTheirKinds)
{
    // One script serves both actions below: two items for the clipboard and a finished note for
    // the editor.
    auto& capture = stage.capture(Json{{"clipboard", 2}, {"textNote", {{"name", "plan.txt"}, {"text", "milk"}}}});
    stage.runner.script("consumePendingOverlayAction", test::FakeRunnerAnswer::reply({}));

    // "text_note::" is the active slot's, in the app.
    EXPECT_TRUE(call("overlayAction", QVariantMap{{"action", "text_note::"}}).isNull());
    // The text after "::" names the slot. It is empty here, so the note goes to the active slot B.
    EXPECT_TRUE(QFile::exists(stage.folderOf("B") + "/#notes/plan.txt"));
    EXPECT_EQ(stage.notices, QStringList{"textNoteSaved@snack"});
    EXPECT_EQ(stage.runner.callsOf("consumePendingOverlayAction").size(), 1);
    // The call carried no "openedApp", so the app was already in use and must not be sent to the
    // back.
    EXPECT_TRUE(stage.runner.callsOf("moveTaskToBack").isEmpty());

    // "notes_paste::L" opened the app: notices to the runner, then back.
    stage.notices.clear();
    call("overlayAction", QVariantMap{{"action", "notes_paste::L"}, {"openedApp", true}});
    EXPECT_TRUE(capture.calls().contains("saveClipboardToNotes " + stage.folderOf("L") + " jpg txt"));
    EXPECT_EQ(stage.notices, QStringList{"fbPasted@runner"});
    EXPECT_EQ(stage.callsOf("notifySystemMessage").size(), 1);
    EXPECT_EQ(stage.runner.callsOf("moveTaskToBack").size(), 1);
    EXPECT_TRUE(stage.operations.contains(R"(syncWithDevices {"clientId":"L","force":true})"));

    // Another kind: answered, nothing cleared, nothing run.
    stage.notices.clear();
    // Taken before the call so that the next check can show that nothing was added. The runner's
    // pending action must stay for whoever handles that kind.
    const int cleared = int(stage.runner.callsOf("consumePendingOverlayAction").size());
    EXPECT_TRUE(call("overlayAction", QVariantMap{{"action", "change_server::B"}, {"openedApp", true}}).isNull());
    EXPECT_EQ(stage.runner.callsOf("consumePendingOverlayAction").size(), cleared);
    EXPECT_TRUE(stage.notices.isEmpty());
    // The same wrong argument type makes "toggle" throw; here the caller gets null instead.
    EXPECT_TRUE(call("overlayAction", QVariantList{}).isNull()) << "a failure is swallowed";
}

TEST_F(TrayBridgeTest, PhotoActionTellsAboutAMissingFolderInTheAppAndCountsPhotos)
{
    stage.capture(Json{{"photo", 3}});
    // C has no folder, so no photo is taken. The notice goes to the snack even though "openedApp"
    // is true, because the app stays in front for the user to read it.
    call("photoAction", QVariantMap{{"action", "photo_scan"}, {"clientId", "C"}, {"openedApp", true}});
    EXPECT_EQ(stage.notices, QStringList{"fsNoFolder@snack"});
    EXPECT_TRUE(stage.runner.callsOf("moveTaskToBack").isEmpty()) << "no return after a missing folder";

    stage.notices.clear();
    // "action" is left out and photos are still added. This time the work succeeds, so the notice
    // goes to the runner and the app moves to the back once.
    call("photoAction", QVariantMap{{"clientId", "B"}, {"openedApp", true}});
    EXPECT_EQ(stage.notices, QStringList{"fbAddedFiles@runner"});
    EXPECT_EQ(stage.runner.callsOf("moveTaskToBack").size(), 1);

    stage.notices.clear();
    // The same missing folder reported through overlayAction goes to the runner, not to the snack:
    // the route of the call decides where the notice lands.
    call("overlayAction", QVariantMap{{"action", "photo_shot::C"}, {"openedApp", true}});
    EXPECT_EQ(stage.notices, QStringList{"fsNoFolder@runner"}) << "an overlay's photo action opened the app";
}

// No capture is scripted in this test, so each call runs into a service that is not there. It has
// to answer normally and give exactly one notice, not throw.
TEST_F(TrayBridgeTest, CaptureServicesNotAvailableShowTheirFailureNotices)
{
    struct Case {
        const char* method;
        QVariant reply;
        const char* notice;
    };
    // The reply keeps the type that each method has on success: the toggles and the text note
    // answer false, the others null.
    const Case cases[] = {
        {"notesFromClipboard", QVariant(), "fbOpFailed@snack"},
        {"textNote", QVariant(false), "fbOpFailed@snack"},
        {"voiceToggle", QVariant(false), "voiceFailed@snack"},
        {"recordToggle", QVariant(false), "recordStartFailed@snack"},
        {"screenshotCapture", QVariant(), "screenshotFailed@snack"},
        {"screenshotCaptureLong", QVariant(), "screenshotFailed@snack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        stage.notices.clear();
        // B has a folder, so the call gets past the folder check and reaches the missing capture
        // service.
        EXPECT_EQ(call(c.method, QVariantMap{{"clientId", "B"}}), c.reply);
        EXPECT_EQ(stage.notices, QStringList{c.notice});
    }
    stage.notices.clear();
    // For C the folder is checked before the capture service, so the notice names the missing
    // folder and not the failed operation.
    call("notesFromClipboard", QVariantMap{{"clientId", "C"}});
    EXPECT_EQ(stage.notices, QStringList{"fsNoFolder@snack"});
}

} // namespace
} // namespace orbvane
