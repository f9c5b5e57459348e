// The home screen's view-model over the app's container: what it derives
// from the tunnel, the owner, the slots and the servers, the connect
// sequence with every failure, the cancel, Back and the cards' actions.
#include "core/app/account_records.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/models/account_slot.h"
#include "core/network/update_check_notifier.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/util/wait_for_task.h"
#include "core/vpn/flag_notifier.h"
#include "core/vpn/vpn_helper_missing.h"
#include "core/vpn/vpn_no_servers_in_scope.h"
#include "core/vpn/vpn_owned_by_other_account.h"
#include "core/vpn/vpn_permission_denied.h"
#include "features/container/app_container.h"
#include "features/home/home_fixture_sections.h"
#include "features/home/home_screen.h"
#include "features/home/vpn_action_flags.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/features/home/home_harness.h"
#include "tests/support/doubles/recording_home_questions.h"
#include "tests/support/fake_runner.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::HomeHarness;

// Runs HomeViewModel on the harness's container, with the VPN operations, the snack bar and the
// questions swapped for recorders. A test puts slots, a default server, a tunnel owner or a status
// in place, then reads the model's state() or the recorded lists. The busy flag belongs to the
// container, not to the model, so it outlives a model and is checked through the container once an
// attempt has ended. waitForTask lets a coroutine finish before the expectations look at what it
// did.
class HomeViewModelTest : public ::testing::Test {
protected:
    HomeHarness home;
    AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
    // Models work on this very object: a test may set an answer after building the model and the
    // next question uses it.
    test::RecordingHomeQuestions questions;
    QStringList snacks;
    // Operations in call order, each with the busy flag as it was at that moment, so "disconnect
    // busy=0" proves the flag was cleared before the disconnect began.
    QStringList events;

    AppContainer& container() { return home.container(); }

    // LIST must not be empty, since its first slot also supplies the legacy client id. ACTIVE is
    // the id of the slot that counts as the user's own.
    void storeSlots(const QList<AccountSlot>& list, const QString& active)
    {
        PreferenceStore& store = home.app->services().preferences();
        waitForTask(store.setString(prefkeys::kLegacyClientId.name, list.first().clientId));
        waitForTask(store.setString(prefkeys::kAccountsList.name, AccountSlot::encodeList(list)));
        waitForTask(store.setString(prefkeys::kAccountsActive.name, active));
        // The preferences were written directly, past the notifier, so it has to be invalidated or
        // a model could still derive its view from the earlier active slot.
        container().accounts().activeSlotId().invalidate();
        home.pump();
    }

    // A model whose VPN operations record and throw as told.
    std::unique_ptr<HomeViewModel> model(std::function<void()> connectFails = {})
    {
        HomeViewModel::Hooks hooks;
        hooks.showSnackBar = [this](const QString& text) {
            events << QStringLiteral("snack busy=%1").arg(container().vpnFlags().vpnBusy().state());
            snacks << text;
        };
        // CONNECTFAILS is captured by value because model() has returned by the time the hook
        // runs. The coroutine reads its captures from the lambda object, so the model that holds
        // the hook must live until the task ends.
        hooks.vpn.connectFresh = [this, connectFails]() -> QCoro::Task<void> {
            events << QStringLiteral("connect busy=%1").arg(container().vpnFlags().vpnBusy().state());
            if (connectFails)
                connectFails();
            // The co_return makes this lambda a coroutine, so an exception from connectFails
            // reaches whoever awaits the task and not the caller that creates it.
            co_return;
        };
        hooks.vpn.disconnect = [this]() -> QCoro::Task<void> {
            events << QStringLiteral("disconnect busy=%1").arg(container().vpnFlags().vpnBusy().state());
            co_return;
        };
        return std::make_unique<HomeViewModel>(homeViewModelDeps(container()), texts, questions, std::move(hooks));
    }
};

// --- what the screen derives --------------------------------------------------------

TEST_F(HomeViewModelTest, ViewFollowsTheTunnelItsOwnerAndTheDefaultServer)
{
    // A has no label and B has one, so the account line falls back to the e-mail for A and says
    // "Work" for B.
    storeSlots({{"A", "anna@example.org", ""}, {"B", "bob@example.org", "Work"}}, "A");
    home.storeDefaultServer(QStringLiteral("nl"));
    struct Case {
        const char* name;
        const char* status;
        std::optional<QString> owner;
        std::optional<QString> defaultId;
        VpnState shown;
        bool otherAccount;
        bool automatic;
        std::optional<QString> selected;
        bool connectEnabled;
        std::optional<QString> accountLine;
        bool backAllowed;
    };
    // A group and a vanished default both leave no selected server, yet only the group enables the
    // button, because it counts as automatic. B's tunnel, seen from active slot A, is shown as
    // disconnected with Connect enabled, while the account line still names B's slot.
    const Case cases[] = {
        {"own tunnel", "connected", QString("A"), QString("nl"), VpnState::connected, false, false, QString("nl"), true,
         texts.homeConnectedAsAccount("anna@example.org"), false},
        {"another account's tunnel", "connected", QString("B"), QString("nl"), VpnState::disconnected, true, false,
         QString("nl"), true, texts.homeConnectedAsAccount("Work"), true},
        {"group default", "disconnected", std::nullopt, QString("__group__:Europe"), VpnState::disconnected, false,
         true, std::nullopt, true, std::nullopt, true},
        {"vanished default", "disconnected", std::nullopt, QString("gone"), VpnState::disconnected, false, false,
         std::nullopt, false, std::nullopt, true},
        {"connecting", "connecting", QString("A"), QString("nl"), VpnState::connecting, false, false, QString("nl"),
         false, std::nullopt, false},
    };
    const auto view = model();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home.setDefault(c.defaultId);
        waitForTask(container().core().routing().setVpnOwnerSlot(c.owner));
        home.pushStatus(QString::fromLatin1(c.status));
        // One model serves all the cases, so it is rebuilt after the default, the owner and the
        // status have changed; the state is read only after that.
        view->rebuild();
        const HomeView& shown = view->state();
        EXPECT_EQ(shown.status.shown, c.shown);
        EXPECT_EQ(shown.status.otherAccount, c.otherAccount);
        EXPECT_EQ(shown.automatic, c.automatic);
        EXPECT_EQ(shown.selectedId, c.selected);
        EXPECT_EQ(shown.connect.enabled(), c.connectEnabled);
        EXPECT_EQ(shown.accountLine, c.accountLine);
        EXPECT_EQ(shown.backAllowed, c.backAllowed);
    }
}

TEST_F(HomeViewModelTest, AnotherAccountsTunnelKeepsTheRemoteFolderButHidesRefresh)
{
    storeSlots({{"A", "anna@example.org", ""}, {"B", "bob@example.org", ""}}, "A");
    home.storeDefaultServer(QStringLiteral("nl"));
    // A is the active slot, so a tunnel owned by B is another account's.
    waitForTask(container().core().routing().setVpnOwnerSlot(QString("B")));
    home.pushStatus(QStringLiteral("connected"));
    const auto view = model();
    EXPECT_EQ(view->state().look.textKey, "homeStatusConnectedOtherAccount");
    EXPECT_EQ(view->state().look.color, StatusColor::outline);
    EXPECT_FALSE(view->state().refresh);
    // The remote folder follows the tunnel's real status, connected, and not the disconnected one
    // that is shown; refresh also asks whose tunnel it is.
    EXPECT_TRUE(view->state().remoteFolder);
    EXPECT_EQ(view->state().connect.labelKey(), "homeConnect");
}

TEST_F(HomeViewModelTest, BackWhileTheTunnelIsUpSendsTheAppToTheBackground)
{
    home.storeDefaultServer(QStringLiteral("nl"));
    const auto view = model();
    // False means Back was not taken over. The same model must answer true after the pushed
    // status, without a rebuild() in between.
    EXPECT_FALSE(view->handleBack());
    home.pushStatus(QStringLiteral("connecting"));
    EXPECT_TRUE(view->handleBack());
    // Lets the call reach the runner before its list of calls is read.
    home.pump();
    QStringList methods;
    for (const MethodCall& call : home.runner->calls())
        methods << call.method;
    EXPECT_TRUE(methods.contains("moveToBackground"));
}

// --- the connect sequence -------------------------------------------------------------

TEST_F(HomeViewModelTest, EachConnectFailureEndsInOneSnackBarAndClearsBusy)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString snack;
    };
    // An empty snack stands for none expected. An AppError has no text of its own here: its
    // message is put into the qrLinkFailed text.
    const Case cases[] = {
        {"success", {}, QString()},
        {"permission", [] { throw VpnPermissionDenied(); }, texts.homeVpnPermissionDenied()},
        {"no helper and no bundle", [] { throw VpnHelperMissing(); }, texts.homeVpnHelperMissing()},
        {"no servers in scope", [] { throw VpnNoServersInScope(); }, texts.homeVpnNoServersInScope()},
        {"runner error", [] { throw AppError(QStringLiteral("engine exited")); }, texts.qrLinkFailed("engine exited")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snacks.clear();
        events.clear();
        const auto view = model(c.fail);
        waitForTask(view->connect());
        // The flag has to be up before connectFresh is entered, not merely at some point during
        // the attempt.
        EXPECT_EQ(events.first(), "connect busy=1");
        // Comparing the whole list catches a second snack bar as well as a missing or wrong one.
        EXPECT_EQ(snacks, c.snack.isEmpty() ? QStringList() : QStringList{c.snack});
        EXPECT_FALSE(container().vpnFlags().vpnBusy().state());
    }
}

TEST_F(HomeViewModelTest, TunnelOfAnotherAccountLeadsToTheHandOffAndItsErrors)
{
    // The tunnel is B's until the hand-over's disconnect; the hand-over's
    // own connect then fails as TAKEOVER says.
    std::function<void()> takeover;
    // The hook records its own "connect" before calling this, so the entry before the last tells
    // what preceded it. The first attempt has one entry and throws; after connect, disconnect,
    // connect the entry before the last is the disconnect, so the tunnel counts as free. TAKEOVER
    // is captured by reference, so setting it later changes this same model.
    const auto view = model([&] {
        const bool handingOver = events.size() >= 2 && events[events.size() - 2].startsWith("disconnect");
        if (!handingOver)
            throw VpnOwnedByOtherAccount(QStringLiteral("B"));
        if (takeover)
            takeover();
    });
    questions.handoff = true;
    waitForTask(view->connect());
    EXPECT_EQ(questions.handoffsAsked, QStringList{"B"});
    // Busy stays up across the whole hand-over; a drop between the disconnect and the second
    // connect would show as busy=0.
    EXPECT_EQ(events, (QStringList{"connect busy=1", "disconnect busy=1", "connect busy=1"}));
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_FALSE(container().vpnFlags().vpnBusy().state());

    // The events are kept from the first run: its last entry is a connect, so the next attempt is
    // again refused as B's before the hand-over reaches this failure.
    takeover = [] { throw VpnPermissionDenied(); };
    waitForTask(view->connect());
    EXPECT_EQ(snacks, QStringList{texts.homeVpnPermissionDenied()});
    EXPECT_FALSE(container().vpnFlags().vpnBusy().state());

    // A no, and a question closed otherwise, change nothing and say nothing.
    for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
        events.clear();
        snacks.clear();
        // An empty optional is a question closed without an answer. It must act like a no: no
        // disconnect is recorded, so B's tunnel is left alone.
        questions.handoff = answer;
        waitForTask(view->connect());
        EXPECT_EQ(events, QStringList{"connect busy=1"});
        EXPECT_TRUE(snacks.isEmpty());
        EXPECT_FALSE(container().vpnFlags().vpnBusy().state());
    }
}

TEST_F(HomeViewModelTest, BusyIsClearedEvenWhenTheSnackBarFails)
{
    HomeViewModel::Hooks hooks;
    // The connect below fails on purpose so that a snack bar is needed, and showing it then throws
    // a second, different exception.
    hooks.showSnackBar = [](const QString&) { throw std::runtime_error("snack bar gone"); };
    hooks.vpn.connectFresh = []() -> QCoro::Task<void> {
        throw VpnPermissionDenied();
        // Never reached, but without it the lambda would be a plain function and would throw when
        // called, not when awaited.
        co_return;
    };
    hooks.vpn.disconnect = []() -> QCoro::Task<void> { co_return; };
    HomeViewModel view(homeViewModelDeps(container()), texts, questions, std::move(hooks));
    // The snack bar's own exception reaches the awaiting caller; it is not swallowed, and the busy
    // flag must still come down on that path.
    EXPECT_THROW(waitForTask(view.connect()), std::runtime_error);
    EXPECT_FALSE(container().vpnFlags().vpnBusy().state());
}

TEST_F(HomeViewModelTest, CancelClearsBusyBeforeTheDisconnectRuns)
{
    const auto view = model();
    // Raises the flag by hand to put the screen in the middle of an attempt without running one.
    container().vpnFlags().vpnBusy().set(true);
    view->cancelConnecting();
    // The flag goes down first, so the button has left its connecting look by the time the
    // disconnect is running.
    EXPECT_EQ(events, QStringList{"disconnect busy=0"});
    EXPECT_FALSE(view->state().connect.cancel());
}

// --- cards' actions --------------------------------------------------------------------

TEST_F(HomeViewModelTest, UpdateAnswersAndDismissal)
{
    // Answered before any model exists, so each model below starts with the banner showing.
    container().graph().updateCheck().answer(fixtureUpdateCheck(QStringLiteral("3.1.0")));
    struct Case {
        const char* answer;
        QString snack;
        bool progress;
    };
    // Only "started" opens the progress question, and it says nothing; the other answers say why
    // no download began.
    const Case cases[] = {
        {"started", QString(), true},
        {"need_permission", texts.updateNeedPermission(), false},
        {"busy", texts.updateBusy(), false},
        {"error", texts.homeUpdateStartFailed(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        snacks.clear();
        home.runner->load({{"downloadAndInstall", {{"value", c.answer}}}});
        // The recorder is shared by the cases, so a count left from "started" would fail the next
        // one.
        questions.progressShown = 0;
        HomeViewModel::Hooks hooks;
        hooks.showSnackBar = [this](const QString& text) { snacks << text; };
        HomeViewModel view(homeViewModelDeps(container()), texts, questions, std::move(hooks));
        EXPECT_EQ(view.state().updateBanner, texts.updateAvailable("3.1.0"));
        waitForTask(view.startUpdate());
        EXPECT_EQ(snacks, c.snack.isEmpty() ? QStringList() : QStringList{c.snack});
        EXPECT_EQ(questions.progressShown, c.progress ? 1 : 0);
    }
    const auto view = model();
    view->dismissUpdate();
    EXPECT_FALSE(view->state().updateBanner);
    // A later check does not bring it back while the screen lives.
    container().graph().updateCheck().answer(fixtureUpdateCheck(QStringLiteral("3.2.0")));
    // 3.2.0 differs from the dismissed 3.1.0 and still stays hidden: the dismissal covers the
    // banner as such, not one version.
    EXPECT_FALSE(view->state().updateBanner);
}

} // namespace
} // namespace orbvane
