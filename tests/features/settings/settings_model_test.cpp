// The settings page's logic over the app's container: the rows in order
// with their gaps, the rows that follow a notifier, the pickers' write
// rules, the two VPN switches with their hand-off, and About.
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/models/vless_server.h"
#include "core/network/maker_site.h"
#include "core/routing/ad_block_mode_notifier.h"
#include "core/routing/boot_vpn_busy_notifier.h"
#include "core/routing/default_server_notifier.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/vpn/flag_notifier.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_status_notifier.h"
#include "features/container/app_container.h"
#include "features/filebrowser/file_manager_state.h"
#include "features/preferences/app_preference_notifiers.h"
#include "features/preferences/app_theme_mode_notifier.h"
#include "features/preferences/auto_connect_on_launch_notifier.h"
#include "features/preferences/launch_on_boot_notifier.h"
#include "features/security/app_lock_controller.h"
#include "features/security/security_services.h"
#include "features/settings/settings_screen.h"
#include "features/tray/buttons_place_notifier.h"
#include "features/tray/quick_button_notifier.h"
#include "features/tray/quick_button_notifiers.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/fake_runner.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace orbvane {
namespace {

using test::FakeRunnerAnswer;
using test::runTask;

// Builds SettingsModel over a fixture container whose platform calls are answered by a FakeRunner,
// then reads the rows back by key. A test first scripts the runner's answers and sets up routing,
// servers or preferences, then builds the model, acts on it or on a notifier, and compares rows,
// stored values, snack signals and the log of platform calls. The container's notifiers are the
// shared state: the model writes to them and its rows follow them. The fixture's app is declared
// first because runner and container are both made from it.
class SettingsModelTest : public ::testing::Test {
protected:
    test::AppContainerFixture app;
    test::FakeRunner runner{app.messenger.platformEnd()};
    AppLocalizations en = lookupAppLocalizations(LocaleTag::parse(u"en"));
    AppContainer& container = app.container();

    SettingsModelTest() { runner.script("appLog", FakeRunnerAnswer::reply({})); }

    // Makes the runner's answer and its event agree, then waits until the notifier has taken the
    // state over. The wait goes in 5 ms steps up to about 5000 ms and is skipped if the state
    // already matches. Running out of time raises no failure here; it shows in the caller's next
    // expectation.
    void reportStatus(const QString& word)
    {
        // Scripted before the push, so that a status query made in answer to the event gets the
        // same word.
        runner.script("getStatus", FakeRunnerAnswer::reply(word));
        runner.pushStatus(word);
        for (int waited = 0; container.graph().vpnStatus().state() != vpnStateFromWord(word) && waited < 5000;
             waited += 5)
            QTest::qWait(5);
    }

    QStringList keys(const SettingsModel& model) const
    {
        QStringList list;
        for (const SettingsRow& row : model.state().rows)
            list.append(row.key);
        return list;
    }

    // Counts since the runner was made, so a test interested in one step takes the number before
    // it and compares.
    int callsOf(const char* method) const { return int(runner.callsOf(QString::fromLatin1(method)).size()); }
};

// A hand-off that records what it was asked and answers ANSWER; on a yes it
// makes the active slot the tunnel's owner, as the real hand-over does.
struct ScriptedHandoff {
    AppContainer& container;
    // Declines unless a test says otherwise.
    bool answer = false;
    QStringList asked;

    // The returned function holds a pointer to this object, which therefore has to outlive the
    // toggle it is passed to.
    SettingsModel::Handoff function()
    {
        return [this](QString owner) { return run(std::move(owner)); };
    }

    QCoro::Task<bool> run(QString owner)
    {
        // Recorded before the answer is looked at, so a declined request leaves its trace too.
        asked.append(owner);
        if (answer) {
            // Writes this app's own client id as the owner, so that afterwards the tunnel no
            // longer belongs to the slot that was asked about.
            auto owning = container.core().routing().setVpnOwnerSlot(container.core().routing().getOrCreateClientId());
            co_await std::move(owning);
        }
        co_return answer;
    }
};

TEST_F(SettingsModelTest, RowsComeInThePagesOrderWithWideGapsBeforeThreeHeadersAndTheUpdateRow)
{
    SettingsModel model(settingsModelDeps(container), en);
    // The whole list is compared, so a new, lost or moved row fails here. The rows connectedServer
    // and secretsInFile are absent because there is no connection and the keychain is not standing
    // in for a file; they have tests of their own.
    const QStringList expected{
        "sectionApp",    "language",       "theme",         "appLock",          "launchOnBoot", "launchMinimized",
        "trayIcon",      "floatingButton", "buttonsPlace",  "screenshotButton", "photoButton",  "notesButton",
        "voiceButton",   "textNoteButton", "defaultCamera", "buttonsHelp",      "autoUpdate",   "betaChannel",
        "battery",       "oemHelper",      "sectionPaste",  "pasteAsFile",      "pasteFormat",  "sectionVpn",
        "killSwitch",    "autoConnect",    "bootVpn",       "routes",           "split",        "routingControls",
        "ruWideDomains", "adBlock",        "servers",       "repair",           "sectionFiles", "remoteAccessAutoStart",
        "showHidden",    "ignoreRules",    "resetSync",     "update",           "logs",         "website",
        "about"};
    EXPECT_EQ(keys(model), expected);
    // Collects the rows with a gap above them. sectionApp is a header as well, but it opens the
    // list and has none.
    QStringList gaps;
    for (const SettingsRow& row : model.state().rows) {
        if (row.gapBefore)
            gaps.append(row.key);
    }
    EXPECT_EQ(gaps, QStringList({"sectionPaste", "sectionVpn", "sectionFiles", "update"}));
    // row gives a null pointer for a key that is not shown, so the pointer is asserted before it
    // is read.
    const SettingsRow* kill = model.state().row("killSwitch");
    ASSERT_TRUE(kill);
    EXPECT_EQ(kill->title, "Kill switch");
    EXPECT_EQ(model.state().row("website")->subtitle, MakerSite::host());
    EXPECT_EQ(model.state().row("adBlock")->subtitle, QStringLiteral("Выключено"));
}

TEST_F(SettingsModelTest, TheConnectedServerRowShowsOnlyWhileConnectedAndNamesTheServerInUse)
{
    VlessServer berlin;
    berlin.id = QStringLiteral("berlin");
    berlin.name = QStringLiteral("Berlin");
    berlin.address = QStringLiteral("berlin.example.com");
    berlin.port = 443;
    berlin.uuid = QStringLiteral("11111111-2222-3333-4444-555555555555");
    runTask(container.core().serverList().add(berlin));
    // The row takes its server from the default server id, so this id has to match the one just
    // added.
    runTask(container.graph().defaultServerId().set(QStringLiteral("berlin")));
    SettingsModel model(settingsModelDeps(container), en);
    EXPECT_FALSE(model.state().row("connectedServer"));

    // The model was built while disconnected and is not built again: the row appears because the
    // model follows the status notifier.
    reportStatus("connected");
    const SettingsRow* server = model.state().row("connectedServer");
    ASSERT_TRUE(server);
    // Index 0 puts the row above sectionApp, the first row of an unconnected page.
    EXPECT_EQ(keys(model).indexOf("connectedServer"), 0);
    EXPECT_EQ(server->subtitle, QStringLiteral("Berlin · VLESS"));

    // A server deleted from the list while it carries the tunnel.
    runTask(container.graph().defaultServerId().set(QStringLiteral("gone")));
    // Passing through connecting takes the row away. It also gives the next reportStatus a real
    // change to wait for; a second connected in a row would match at once.
    reportStatus("connecting");
    EXPECT_FALSE(model.state().row("connectedServer"));
    reportStatus("connected");
    // The row stays while connected even though no server has the id gone, with a dash in place of
    // the name and protocol.
    EXPECT_EQ(model.state().row("connectedServer")->subtitle, QStringLiteral("—"));
}

TEST_F(SettingsModelTest, TheAppLockRowSaysWhetherAPinIsSet)
{
    // The lock's stored state is loaded before the model is built, so the first subtitle reflects
    // a lock known to have no PIN.
    runTask(container.security().appLock().load());
    SettingsModel model(settingsModelDeps(container), en);
    EXPECT_EQ(model.state().row("appLock")->subtitle, en.privLockNote());
    // Set after the model was built, so the new subtitle shows that the row follows the lock
    // controller.
    runTask(container.security().appLock().setPin(QStringLiteral("2468")));
    EXPECT_EQ(model.state().row("appLock")->subtitle, en.privLockOnHintActive());
}

// Said once, under the lock: without a system keychain the secrets are in
// a file; with one, nothing is said.
TEST_F(SettingsModelTest, TheSecretsInAFileLineShowsOnlyWithoutASystemKeychain)
{
    // The temporary model lives until the end of this full expression, long enough for the pointer
    // from row to be tested.
    EXPECT_FALSE(SettingsModel(settingsModelDeps(container), en).state().row("secretsInFile"));
    // Set before the second model is built, so the line has to be there in that model's first
    // state.
    app.core.keychain().standsInForFile = true;
    SettingsModel model(settingsModelDeps(container), en);
    const SettingsRow* line = model.state().row("secretsInFile");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->title, en.settingsSecretsInFile());
    const QStringList order = keys(model);
    // The line sits directly below the lock row, wherever that row is in the list.
    EXPECT_EQ(order.indexOf("secretsInFile"), order.indexOf("appLock") + 1);
}

TEST_F(SettingsModelTest, PickersWriteByTheirOwnRules)
{
    SettingsModel model(settingsModelDeps(container), en);
    PreferenceStore& prefs = app.services().preferences();

    // Ad blocking: the current mode or a dismissal writes nothing.
    EXPECT_FALSE(runTask(model.pickAdBlock(0)));
    EXPECT_FALSE(runTask(model.pickAdBlock(std::nullopt)));
    // The key itself must be missing: writing the default mode back would leave the state the same
    // but still count as a write.
    EXPECT_FALSE(prefs.contains(prefkeys::kAdBlock.bareName()));
    // The number is a position in the list of choices. Position 3 is geosite, and the same
    // position is the one marked as selected afterwards.
    EXPECT_TRUE(runTask(model.pickAdBlock(3)));
    EXPECT_EQ(container.graph().adBlockMode().state(), AdBlockMode::geosite);
    EXPECT_EQ(model.state().row("adBlock")->subtitle, QStringLiteral("geosite (полный)"));
    // value gives a default row when the position is out of range, so a list that is too short
    // fails the comparison instead of reading past its end.
    EXPECT_EQ(model.adBlockChoices().rows.value(1).description,
              QStringLiteral("DNS на 94.140.14.14 — лёгкая блокировка"));
    EXPECT_TRUE(model.adBlockChoices().rows.value(3).selected);
    // Picking a mode here neither starts nor stops the tunnel; the count covers all the picks
    // above.
    EXPECT_EQ(callsOf("startVpn") + callsOf("stopVpn"), 0);

    // Theme and place: the current one is written again.
    ASSERT_EQ(container.preferenceNotifiers().appThemeMode().state(), ThemeMode::system);
    // Counts change notifications. Position 0 is the system theme already in use, yet picking it
    // returns true and notifies once, where the same pick for ad blocking returns false. A
    // dismissal leaves the count at 1.
    int themeWrites = 0;
    QObject::connect(&container.preferenceNotifiers().appThemeMode(), &NotifierBase::changed, [&] { ++themeWrites; });
    EXPECT_TRUE(runTask(model.pickTheme(0)));
    EXPECT_EQ(themeWrites, 1);
    EXPECT_FALSE(runTask(model.pickTheme(std::nullopt)));
    EXPECT_EQ(themeWrites, 1);
    EXPECT_TRUE(runTask(model.pickTheme(2)));
    // The preference holds a word, not the position: 2 is stored as dark.
    EXPECT_EQ(prefs.getString(prefkeys::kThemeMode.bareName()), QStringLiteral("dark"));
    EXPECT_EQ(model.state().row("theme")->subtitle, en.themeDark());
    EXPECT_EQ(model.themeChoices().rows.value(2), (SettingsChoice{en.themeDark(), {}, true}));

    // The tray may have been synced before this point, so only a growth over this number tells
    // that the pick caused a sync. How many syncs it takes is left open.
    const int traySyncs = callsOf("setTallowickTray");
    EXPECT_TRUE(runTask(model.pickButtonsPlace(2)));
    EXPECT_EQ(prefs.getString(prefkeys::kButtonsPlace.bareName()), QStringLiteral("both"));
    EXPECT_GT(callsOf("setTallowickTray"), traySyncs);
    EXPECT_FALSE(runTask(model.pickButtonsPlace(std::nullopt)));
}

TEST_F(SettingsModelTest, ButtonsPlaceLabelsFallBackToBothPlaces)
{
    // The place dock is not one the model knows. It gets the label for both places instead of an
    // error, so an unexpected stored word still gives a readable row.
    const struct {
        const char* place;
        QString label;
    } cases[]{{"tray", en.buttonsPlaceTray()},
              {"float", en.buttonsPlaceFloating()},
              {"both", en.buttonsPlaceBoth()},
              {"dock", en.buttonsPlaceBoth()},
              {"", en.buttonsPlaceBoth()}};
    for (const auto& c : cases)
        EXPECT_EQ(SettingsModel::buttonsPlaceLabel(en, c.place), c.label) << c.place;
}

TEST_F(SettingsModelTest, TheBootVpnSwitchIsOffAndDisabledUntilItsStateIsKnown)
{
    // Scripted before the model exists, so whenever the state is asked for, the answer is this
    // error.
    runner.script("getBootVpn", FakeRunnerAnswer::error("daemon", "helper not running"));
    SettingsModel model(settingsModelDeps(container), en);
    // Nothing has been read yet: the switch is disabled but keeps its ordinary description, unlike
    // after a failed read, when the subtitle says so.
    const SettingsRow* loading = model.state().row("bootVpn");
    EXPECT_FALSE(loading->checked);
    EXPECT_FALSE(loading->enabled);
    EXPECT_EQ(loading->subtitle, en.bootVpnDesc());

    // The runner's error ends in the row and not in an exception, which runTask would pass on to
    // the test.
    runTask(model.refreshBootVpn());
    // Looked up again after the refresh, since the earlier pointer belongs to the state as it was
    // before.
    const SettingsRow* failed = model.state().row("bootVpn");
    EXPECT_FALSE(failed->checked);
    EXPECT_FALSE(failed->enabled);
    EXPECT_EQ(failed->subtitle, en.bootVpnFailed());

    // Replaces the error with a good answer. The text 1 means on, and one successful refresh is
    // enough to enable the switch again.
    runner.script("getBootVpn", FakeRunnerAnswer::reply(QStringLiteral("1")));
    runTask(model.refreshBootVpn());
    EXPECT_TRUE(model.state().row("bootVpn")->checked);
    EXPECT_TRUE(model.state().row("bootVpn")->enabled);
    EXPECT_EQ(model.state().row("bootVpn")->subtitle, en.bootVpnDesc());
}

TEST_F(SettingsModelTest, ARefusedBootVpnChangeSaysSoReadsTheStateAgainAndEndsBusy)
{
    reportStatus("connected");
    // The running tunnel belongs to the active slot itself, so there is nobody to take it over
    // from and the hand-off must stay unused.
    runTask(container.core().routing().setVpnOwnerSlot(container.core().routing().getOrCreateClientId()));
    runner.script("getBootVpn", FakeRunnerAnswer::reply(QStringLiteral("0")));
    runner.script("setBootVpn", FakeRunnerAnswer::error("daemon", "refused"));
    SettingsModel model(settingsModelDeps(container), en);
    QSignalSpy snacks(&model, &SettingsModel::snack);
    // Keeps every value the busy flag passes through. A look at the end alone could not tell a
    // flag that was raised and lowered from one that was never raised.
    QList<bool> busySeen;
    QObject::connect(&container.graph().bootVpnBusy(), &NotifierBase::changed,
                     [&] { busySeen.append(container.graph().bootVpnBusy().state()); });
    ScriptedHandoff handoff{container};
    // Taken after the model is built, so reads made during construction do not count; the refused
    // change must add exactly one.
    const int readsBefore = callsOf("getBootVpn");
    runTask(model.toggleBootVpn(true, handoff.function()));
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks[0][0].toString(), en.bootVpnFailed());
    EXPECT_EQ(callsOf("getBootVpn"), readsBefore + 1);
    EXPECT_EQ(busySeen, QList<bool>({true, false}));
    // Launch at login is turned on only together with a boot VPN change that worked, so the
    // refusal leaves it off.
    EXPECT_FALSE(container.preferenceNotifiers().launchOnBoot().state());
    EXPECT_TRUE(handoff.asked.isEmpty());
}

TEST_F(SettingsModelTest, EnablingBootVpnOverAnotherAccountsTunnelAsksForTheHandoff)
{
    // Each answer gets its own container and runner. Otherwise the owner slot, the call log and
    // the launch setting of one pass would carry over into the other.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "declined");
        test::AppContainerFixture fresh;
        test::FakeRunner freshRunner{fresh.messenger.platformEnd()};
        AppContainer& c = fresh.container();
        // Unlike reportStatus, this pushes no event; the word is there for whoever asks for the
        // status.
        freshRunner.script("getStatus", FakeRunnerAnswer::reply(QStringLiteral("connected")));
        freshRunner.script("getBootVpn", FakeRunnerAnswer::reply(QStringLiteral("1")));
        freshRunner.script("setBootVpn", FakeRunnerAnswer::reply({}));
        runTask(c.core().routing().setVpnOwnerSlot(QStringLiteral("other-slot")));
        SettingsModel model(settingsModelDeps(c), en);
        QSignalSpy snacks(&model, &SettingsModel::snack);
        ScriptedHandoff handoff{c, accept};
        runTask(model.toggleBootVpn(true, handoff.function()));
        // The hand-off is asked once and is given the slot that owns the tunnel now, not the one
        // that wants it.
        EXPECT_EQ(handoff.asked, QStringList({"other-slot"}));
        // Declining is a choice and not a failure, so it brings no message either; the busy flag
        // is down again in both cases.
        EXPECT_EQ(snacks.size(), 0);
        EXPECT_FALSE(c.graph().bootVpnBusy().state());
        // A no stops the change before the platform is called, and launch at login stays off with
        // it; a yes lets both go through.
        EXPECT_EQ(freshRunner.callsOf("setBootVpn").size(), accept ? 1 : 0);
        EXPECT_EQ(c.preferenceNotifiers().launchOnBoot().state(), accept);
    }
}

TEST_F(SettingsModelTest, TurningBootVpnOffLeavesLaunchAtLoginAlone)
{
    // Turning boot VPN on also turns this setting on, as the accepted hand-off above shows. The
    // reverse does not hold: switching boot VPN off must not undo it.
    runTask(container.preferenceNotifiers().launchOnBoot().set(true));
    runner.script("setBootVpn", FakeRunnerAnswer::reply({}));
    runner.script("getBootVpn", FakeRunnerAnswer::reply(QStringLiteral("0")));
    SettingsModel model(settingsModelDeps(container), en);
    // An empty hand-off is passed, so switching off has to manage without calling it.
    runTask(model.toggleBootVpn(false, {}));
    EXPECT_EQ(runner.callsOf("setBootVpn").value(0).argument("enabled"), QVariant(false));
    EXPECT_TRUE(container.preferenceNotifiers().launchOnBoot().state());
}

TEST_F(SettingsModelTest, AutoConnectNamesTheAccountsItWasTurnedOffFor)
{
    RoutingRepository& repo = container.core().routing();
    const QString self = repo.getOrCreateClientId();
    const QString mailed = runTask(repo.addAccountSlot());
    // The spaces are stored with the name on purpose of the check below: the message must show the
    // name trimmed.
    runTask(repo.updateSlotMeta(mailed, QStringLiteral("  b@example.com ")));
    runTask(repo.setSlotValue(prefkeys::kAutoConnectOnLaunch, mailed, true));
    // This slot gets no name, so the message has to fall back to its id.
    const QString bare = runTask(repo.addAccountSlot());
    runTask(repo.setSlotValue(prefkeys::kAutoConnectOnLaunch, bare, true));
    // The switch acts for the active slot, so self is made active before the model is built; the
    // other two then count as other accounts.
    runTask(repo.switchActiveSlot(self));

    SettingsModel model(settingsModelDeps(container), en);
    QSignalSpy snacks(&model, &SettingsModel::snack);
    runTask(model.toggleAutoConnect(true, {}));
    ASSERT_EQ(snacks.size(), 1);
    // Both accounts are named in one message, joined by a comma in the order they were added: the
    // trimmed name first, then the bare id.
    EXPECT_EQ(snacks[0][0].toString(), en.autoConnectExclusiveWarn(QStringLiteral("b@example.com, ") + bare));
    EXPECT_TRUE(container.preferenceNotifiers().autoConnectOnLaunch().state());
    EXPECT_FALSE(repo.slotValue(prefkeys::kAutoConnectOnLaunch, mailed));
    EXPECT_FALSE(repo.slotValue(prefkeys::kAutoConnectOnLaunch, bare));

    // Again, with no other account affected: no snack bar.
    runTask(model.toggleAutoConnect(true, {}));
    // The spy keeps its earlier signal, so a count still at 1 means the second toggle sent none.
    EXPECT_EQ(snacks.size(), 1);
    runTask(model.toggleAutoConnect(false, {}));
    EXPECT_FALSE(container.preferenceNotifiers().autoConnectOnLaunch().state());
}

TEST_F(SettingsModelTest, AutoConnectOffersTheHandoffOnlyWhileAnotherAccountsTunnelRuns)
{
    const QString self = container.core().routing().getOrCreateClientId();
    // The offer needs a tunnel that is up, coming up or paused, and an owner that is known and is
    // not this slot. Failing either condition is enough: other with disconnected gives none, and
    // neither does connected with self or with no owner.
    const struct {
        const char* status;
        std::optional<QString> owner;
        bool offered;
    } cases[]{
        {"connected", QStringLiteral("other"), true},
        {"connecting", QStringLiteral("other"), true},
        {"paused", QStringLiteral("other"), true},
        {"disconnected", QStringLiteral("other"), false},
        {"connected", self, false},
        {"connected", std::nullopt, false},
    };
    // One model serves all the cases, so from the second case on the switch is already on when it
    // is turned on again; the offer does not depend on it having been off.
    SettingsModel model(settingsModelDeps(container), en);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + c.owner.value_or("(none)").toStdString());
        reportStatus(c.status);
        runTask(container.core().routing().setVpnOwnerSlot(c.owner));
        ScriptedHandoff handoff{container};
        runTask(model.toggleAutoConnect(true, handoff.function()));
        EXPECT_EQ(!handoff.asked.isEmpty(), c.offered);
        // The scripted hand-off declines, and auto-connect is stored all the same. This differs
        // from boot VPN, where a no cancels the change.
        EXPECT_TRUE(container.preferenceNotifiers().autoConnectOnLaunch().state());
    }
}

TEST_F(SettingsModelTest, SwitchesStoreThroughTheirNotifiers)
{
    SettingsModel model(settingsModelDeps(container), en);
    runner.script("reapplyIfActive", FakeRunnerAnswer::reply({}));
    runTask(model.setSwitch("killSwitch", true));
    EXPECT_TRUE(model.state().row("killSwitch")->checked);

    runTask(model.setSwitch("showHidden", true));
    EXPECT_TRUE(container.fileManager().showHiddenFiles().state());
    EXPECT_TRUE(model.state().row("showHidden")->checked);
    // The notifier and the row show the new value first. Pending work is given a chance to finish
    // before the preference store itself is read.
    test::settle();
    EXPECT_EQ(app.services().preferences().getBool(prefkeys::kShowHiddenFiles.bareName()), true);

    runTask(model.setSwitch("autoUpdate", true));
    EXPECT_TRUE(model.state().row("autoUpdate")->checked);
    // This switch also reaches the platform, which is told to schedule updates with the new value.
    EXPECT_EQ(runner.callsOf("scheduleAutoUpdate").value(0).argument("enabled"), QVariant(true));
    runTask(model.setSwitch("pasteAsFile", false));
    EXPECT_FALSE(model.state().row("pasteAsFile")->checked);
    runTask(model.setPasteImageFormat("png"));
    EXPECT_EQ(model.state().pasteImageFormat, "png");
    runTask(model.setPasteTextFormat(""));
    EXPECT_EQ(model.state().pasteTextFormat, "txt");

    runTask(model.setSwitch("ruWideDomains", true));
    EXPECT_TRUE(model.state().row("ruWideDomains")->checked);
    // An unknown key is an error and is not ignored. The exception leaves the task through
    // runTask, which is why the whole call sits inside the check.
    EXPECT_THROW(runTask(model.setSwitch("noSuchRow", true)), AppError);
}

// Each quick-button row reads and writes its own kind's switch, and no other.
TEST_F(SettingsModelTest, EachQuickButtonRowDrivesItsOwnKindsSwitch)
{
    using Button = QuickButtonNotifier::Kind;
    // Pairs each row key with the kind it must drive; the same table serves as the list of others
    // to compare against, giving 36 checks of row against row.
    const std::pair<const char*, Button> rows[] = {
        {"floatingButton", Button::floating}, {"screenshotButton", Button::screenshot},
        {"photoButton", Button::photo},       {"notesButton", Button::notes},
        {"voiceButton", Button::voice},       {"textNoteButton", Button::textNote},
    };
    SettingsModel model(settingsModelDeps(container), en);
    for (const auto& [key, kind] : rows) {
        SCOPED_TRACE(key);
        // Taken anew for each row and used as the starting point, so the test does not depend on
        // which buttons are on by default.
        std::map<Button, bool> before;
        for (const auto& [otherKey, other] : rows)
            before[other] = container.quickButtons().quickButton(other).state();
        runTask(model.setSwitch(key, !before[kind]));
        for (const auto& [otherKey, other] : rows) {
            // Only the kind under test is expected to be flipped. The notifier and the row's check
            // mark are compared separately, so a row wired to the wrong kind fails even if the
            // right switch was written.
            const bool expected = other == kind ? !before[other] : before[other];
            EXPECT_EQ(container.quickButtons().quickButton(other).state(), expected) << otherKey;
            EXPECT_EQ(model.state().row(otherKey)->checked, expected) << otherKey;
        }
        // Puts the switch back, so each row is tried from the same starting state.
        runTask(model.setSwitch(key, before[kind]));
    }
}

TEST_F(SettingsModelTest, AboutListsTheMakersPagesAndADashForAnUnknownVersion)
{
    SettingsModel model(settingsModelDeps(container), en);
    // No answer is scripted for appVersion at this point, and the page shows a dash instead of
    // failing.
    const AboutInfo unknown = runTask(model.about());
    EXPECT_EQ(unknown.name, "Halvora Connect VPN");
    EXPECT_EQ(unknown.version, QStringLiteral("—"));
    QStringList paths;
    for (const AboutInfo::Link& link : unknown.links) {
        EXPECT_TRUE(MakerSite::isSitePage(link.url)) << link.url.toString().toStdString();
        paths.append(link.url.path());
    }
    // The paths are compared in the order in which the links are listed.
    EXPECT_EQ(paths, QStringList({"/app-privacy-policy", "/app-data-collection", "/licenses.txt",
                                  "/app-terms-of-service", "/app-oferta"}));
    EXPECT_EQ(unknown.links.value(0).label, en.aboutPrivacy());

    // The version shown is versionName alone; versionCode does not appear in it. The same model
    // gives the new text, so about asks again on each call.
    runner.script("appVersion", FakeRunnerAnswer::reply(QVariantMap{{"versionName", "2.4.1"}, {"versionCode", 241}}));
    EXPECT_EQ(runTask(model.about()).version, "2.4.1");
}

TEST_F(SettingsModelTest, OnlyHttpsPagesOfTheMakersSiteAreOpened)
{
    SettingsModel model(settingsModelDeps(container), en);
    const QString host = MakerSite::host();
    // The host must match as a whole, in any letter case: a longer name that merely begins with it
    // is refused. User info, another port, plain http and other schemes are refused as well.
    const struct {
        QString url;
        bool opened;
    } cases[]{
        {"https://" + host + "/", true},       {"https://" + host.toUpper() + "/app-oferta", true},
        {"http://" + host + "/", false},       {"https://" + host + ".evil.example/", false},
        {"https://user@" + host + "/", false}, {"https://" + host + ":8443/", false},
        {"file:///etc/passwd", false},         {"javascript:alert(1)", false},
    };
    for (const auto& c : cases) {
        // Clears the calls of the case before, so the count below belongs to this address alone.
        app.platform().clearCalls();
        EXPECT_EQ(model.openSitePage(QUrl(c.url)), c.opened) << c.url.toStdString();
        // A refused address must not reach the platform at all; the return value alone would not
        // show that.
        EXPECT_EQ(app.platform().callsOf("openUrl").size(), c.opened ? 1 : 0) << c.url.toStdString();
    }
    // The page behind the website row has to pass the same check as the addresses above.
    EXPECT_TRUE(model.openSitePage(SettingsModel::websitePage()));
}

} // namespace
} // namespace orbvane
