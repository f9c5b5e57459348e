/*
 * Drives the container's account, preference, quick button and update state against a local HTTP
 * server with scripted replies. The account tests share one pattern: write the active slot to the
 * repository, invalidate the active slot id, then await the value that depends on it. Awaiting
 * sends a request only when nothing is cached, so the server's request list shows what was fetched
 * and what was reused. Replies scripted for the same method and path are used up in order, which
 * lets a test change the server's answer between two fetches. The update test stands apart, with
 * its own server and a hand-driven timer.
 */
#include "channel/in_process_messenger.h"
#include "core/app/account_lookup.h"
#include "core/app/account_records.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/app/device_name.h"
#include "core/diagnostics/error_reporter.h"
#include "core/network/billing_api_exception.h"
#include "core/network/update_check_notifier.h"
#include "core/network/update_recheck_service.h"
#include "core/storage/routing_repository.h"
#include "core/util/manual_timer_source.h"
#include "core/vpn/flag_notifier.h"
#include "features/container/app_container.h"
#include "features/filebrowser/file_manager_state.h"
#include "features/preferences/app_preference_notifiers.h"
#include "features/preferences/auto_connect_on_launch_notifier.h"
#include "features/preferences/remote_access_auto_start_notifier.h"
#include "features/shell/shell_services.h"
#include "features/tray/quick_button_notifiers.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_runner.h"
#include "tests/support/run_task.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screens/app_container_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace orbvane;
using orbvane::test::runTask;

namespace {

// Only the id varies, since it is the one field by which the tests tell registrations apart.
QByteArray deviceBody(int id)
{
    return QStringLiteral(R"({"device_id":%1,"client_id":"x","ip":"10.0.0.1","public_key":"k","status":"active"})")
        .arg(id)
        .toUtf8();
}

// The email marks which reply a record came from, as the client id in the body is the same for
// each.
QByteArray accountBody(const QString& email)
{
    return QStringLiteral(R"({"client_id":"x","email":"%1","devices":[]})").arg(email).toUtf8();
}

// A container whose account client talks to a local account server.
class AppShellProvidersTest : public ::testing::Test {
protected:
    // The account address needs the server's port, so the server has to be running before the
    // container's fixture is built.
    AppShellProvidersTest()
        : app(0, BillingApiOptions{QStringLiteral("http://127.0.0.1:%1").arg(server.port()),
                                   QStringLiteral("http://127.0.0.1:1"), std::chrono::milliseconds(5000)})
    {
    }

    RoutingRepository& routing() { return fixture.services().routing(); }
    // Counts the requests whose target is exactly this client's account path, so device requests
    // do not disturb the number.
    int requestsFor(const QString& clientId)
    {
        int count = 0;
        for (const auto& request : server.requests())
            count += request.target == "/app/account/" + clientId.toUtf8() ? 1 : 0;
        return count;
    }

    // Must stay above app: members are initialised in order of declaration, and app's constructor
    // argument reads this server's port.
    test::FakeHttpServer server;
    test::AppContainerFixture app;
    // The references below reach into app, so they have to be declared after it.
    test::CoreServicesFixture& fixture = app.core;
    InProcessMessenger& messenger = app.messenger;
    ManualTimerSource& timers = app.timers;
    ErrorReporter& reporter = app.reporter;
    AppContainer& container = app.container();
};

} // namespace

TEST_F(AppShellProvidersTest, AnEmptySlotIdHasNoAccountAndSendsNothing)
{
    EXPECT_EQ(runTask(container.accounts().account(QString()).future()), std::nullopt);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AppShellProvidersTest, AnAccountTheServerDoesNotKnowIsNoneAndOtherFailuresAreErrors)
{
    server.on("GET", "/app/account/missing", test::FakeHttpReply{.status = 404, .body = R"({"detail":"no"})"});
    server.on("GET", "/app/account/broken", test::FakeHttpReply{.status = 500, .body = "{}"});
    // An unknown account is an ordinary answer: the future completes with no value instead of
    // throwing.
    EXPECT_EQ(runTask(container.accounts().account(QStringLiteral("missing")).future()), std::nullopt);
    EXPECT_THROW(runTask(container.accounts().account(QStringLiteral("broken")).future()), BillingApiException);
    // The failure also stays in the state, so a view that only watches the state can tell a broken
    // server from a missing account.
    EXPECT_TRUE(container.accounts().account(QStringLiteral("broken")).state().hasError());
}

// A slot switch writes the active id, then invalidates the active slot id:
// the active account follows the new slot, while the old slot's record stays
// cached in the family.
TEST_F(AppShellProvidersTest, TheActiveAccountFollowsASlotSwitchAndTheOldRecordStaysCached)
{
    const QString first = routing().getOrCreateClientId();
    const QString second = runTask(routing().addAccountSlot());
    // Selects the first slot explicitly, so the test does not depend on which slot is active after
    // one has been added.
    runTask(routing().switchActiveSlot(first));
    container.accounts().activeSlotId().invalidate();
    server.on("GET", "/app/account/" + first.toUtf8(), test::FakeHttpReply{.body = accountBody("a@x")});
    server.on("GET", "/app/account/" + second.toUtf8(), test::FakeHttpReply{.body = accountBody("b@x")});

    EXPECT_EQ(runTask(container.accounts().activeAccount().future())->email, "a@x");
    runTask(routing().switchActiveSlot(second));
    // Has to follow the write. Invalidated earlier, the notifier could read the old id again and
    // the active account would stay on the first slot.
    container.accounts().activeSlotId().invalidate();
    EXPECT_EQ(container.accounts().activeSlotId().state(), second);
    EXPECT_EQ(runTask(container.accounts().activeAccount().future())->email, "b@x");
    // Read straight from the state without awaiting, so the first slot's record must already be
    // there.
    EXPECT_EQ(container.accounts().account(first).state().value().value()->email, "a@x");
    // One request in all: neither the switch nor the read above fetched the first account again.
    EXPECT_EQ(requestsFor(first), 1);
}

TEST_F(AppShellProvidersTest, InvalidatingTheActiveAccountFetchesItAgain)
{
    const QString slot = routing().getOrCreateClientId();
    server.on("GET", "/app/account/" + slot.toUtf8(), test::FakeHttpReply{.body = accountBody("old@x")});
    // The second reply waits for a second fetch. If the cache failed, the repeated read below
    // would receive it and see new@x too early.
    server.on("GET", "/app/account/" + slot.toUtf8(), test::FakeHttpReply{.body = accountBody("new@x")});
    EXPECT_EQ(runTask(container.accounts().activeAccount().future())->email, "old@x");
    EXPECT_EQ(runTask(container.accounts().activeAccount().future())->email, "old@x");

    // Drops the active account's record while the slot stays the same, which a slot switch alone
    // would not do.
    container.accounts().invalidateActiveAccount();
    EXPECT_EQ(runTask(container.accounts().activeAccount().future())->email, "new@x");
    // Three reads but two requests, one before the invalidation and one after it.
    EXPECT_EQ(requestsFor(slot), 2);
}

// These switches are stored for each slot, while their notifiers live as long as the container.
// The test sets them in one slot, visits an empty one and comes back, checking that the notifiers
// show the active slot's values each time.
TEST_F(AppShellProvidersTest, PerSlotSwitchesAreReadAgainAfterASlotSwitch)
{
    const QString first = routing().getOrCreateClientId();
    const QString second = runTask(routing().addAccountSlot());
    runTask(routing().switchActiveSlot(first));
    container.accounts().activeSlotId().invalidate();
    runTask(container.preferenceNotifiers().remoteAccessAutoStart().set(true));
    runTask(container.preferenceNotifiers().autoConnectOnLaunch().enableExclusive());
    // Written to the repository directly, past the notifiers, so the buttons need the invalidation
    // below to read the new values.
    runTask(routing().setPhotoButton(true));
    runTask(routing().setRemoteFloatingButton(true));
    container.accounts().activeSlotId().invalidate();
    EXPECT_TRUE(container.preferenceNotifiers().remoteAccessAutoStart().state());
    EXPECT_TRUE(container.quickButtons().quickButton(QuickButtonNotifier::Kind::photo).state());

    runTask(routing().switchActiveSlot(second));
    container.accounts().activeSlotId().invalidate();
    // Nothing was ever set in the second slot, so a true here would be a value carried over from
    // the first.
    EXPECT_FALSE(container.preferenceNotifiers().remoteAccessAutoStart().state());
    EXPECT_FALSE(container.preferenceNotifiers().autoConnectOnLaunch().state());
    EXPECT_FALSE(container.quickButtons().quickButton(QuickButtonNotifier::Kind::photo).state());
    EXPECT_FALSE(container.quickButtons().quickButton(QuickButtonNotifier::Kind::remoteFloating).state());
    // The first slot's value is still stored while the second is active: the switch changes what
    // is shown, not what is kept.
    EXPECT_TRUE(routing().getRemoteAccessAutoStartForSlot(first));

    runTask(routing().switchActiveSlot(first));
    container.accounts().activeSlotId().invalidate();
    // The values come back without being set again.
    EXPECT_TRUE(container.preferenceNotifiers().remoteAccessAutoStart().state());
    EXPECT_TRUE(container.preferenceNotifiers().autoConnectOnLaunch().state());
    EXPECT_TRUE(container.quickButtons().quickButton(QuickButtonNotifier::Kind::photo).state());
    EXPECT_TRUE(container.quickButtons().quickButton(QuickButtonNotifier::Kind::remoteFloating).state());
    // Never switched on, so it shows that the kinds do not share one stored value.
    EXPECT_FALSE(container.quickButtons().quickButton(QuickButtonNotifier::Kind::voice).state());
}

TEST_F(AppShellProvidersTest, HoldsTheShellStateOnceForTheRun)
{
    EXPECT_EQ(&container.errorReporter(), &reporter);
    for (const char* name : {"text-note", "voice", "notes", "photo", "screenshot", "floating", "remote-floating"}) {
        // The result may be empty for a name it does not know, so it is checked before it is
        // dereferenced below.
        const auto kind = QuickButtonNotifier::kindNamed(QString::fromLatin1(name));
        ASSERT_TRUE(kind) << name;
        EXPECT_EQ(container.quickButtons().quickButton(*kind).kind(), *kind) << name;
        // One notifier for each kind: a second object would miss changes made through the first.
        EXPECT_EQ(&container.quickButtons().quickButton(*kind), &container.quickButtons().quickButton(*kind)) << name;
    }
    EXPECT_EQ(&container.appBackHandler(), &container.appBackHandler());
    EXPECT_EQ(&container.shell().router(), &container.shell().router());
    EXPECT_EQ(&container.core().servers(), &fixture.services().servers());
    EXPECT_FALSE(container.fileManager().showHiddenFiles().state());
}

// The three-hourly re-check runs the update check the banner watches, over
// the manifest address the environment gives.
TEST(AppShellUpdateCheck, TheRecheckOnItsTimerPublishesANewerVersion)
{
    test::FakeHttpServer server;
    server.on("GET", "/dl/version-vpn-macos.json",
              test::FakeHttpReply{.body = R"({"versionCode": 10, "versionName": "1.2.10", "size": 5})"});
    test::ScopedEnv env;
    env.set("ORBVANE_UPDATE_MANIFEST", server.url("/dl/version-connect-macos.json").toString().toUtf8());
    env.set("ORBVANE_UPDATE_ALLOW_LOCAL_HTTP", "1");
    test::AppContainerFixture app;
    test::FakeRunner runner(app.messenger.platformEnd());
    // The running version is code 9 against 10 in the manifest. Compared as plain text, "1.2.10"
    // would sort before "1.2.9", so the pair also catches a text comparison of the names.
    runner.script("appVersion",
                  test::FakeRunnerAnswer::reply(QVariantMap{{"versionCode", 9}, {"versionName", "1.2.9"}}));
    AppContainer& container = app.container();
    ManualTimerSource& timers = app.timers;
    auto& fixture = app.core;

    container.graph().updateRecheck().start();
    // One millisecond short of the interval. No request yet means that starting the service does
    // not check at once.
    timers.advance(UpdateRecheckService::kIntervalMs - 1);
    EXPECT_TRUE(server.requests().isEmpty());
    // The last millisecond completes the interval and lets the timer fire.
    timers.advance(1);
    // The hand-driven clock moves only the timer. The request itself goes over a real socket, so
    // its result is awaited in real time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return container.graph().updateCheck().state().hasUpdate; }, 30000));
    // Stops the test before the optional is dereferenced on the next line.
    ASSERT_TRUE(container.graph().updateCheck().state().info);
    EXPECT_EQ(container.graph().updateCheck().state().info->versionName, "1.2.10");
    fixture.flush();
}

// A device the server does not know is registered once per computation, as
// a secondary account only beside another slot, and its id is kept for the
// slot; a known device is only read.
TEST_F(AppShellProvidersTest, AnUnknownDeviceIsRegisteredAndItsIdStoredForTheSlot)
{
    const QString first = routing().getOrCreateClientId();
    server.on("GET", "/app/devices/" + first.toUtf8(), test::FakeHttpReply{.status = 404, .body = "{}"});
    // Two replies for two registrations: 55 goes to the first slot and 56 to the second, so each
    // id shows which registration it came from.
    server.on("POST", "/app/devices", test::FakeHttpReply{.body = deviceBody(55)});
    server.on("POST", "/app/devices", test::FakeHttpReply{.body = deviceBody(56)});
    // Collects the bodies of the registration posts only, leaving out the device reads. It walks
    // the request list anew on each call, so it can be used again after further steps.
    const auto registrations = [this] {
        QList<nlohmann::json> bodies;
        for (const auto& request : server.requests()) {
            if (request.method == "POST" && request.target == "/app/devices")
                bodies.append(nlohmann::json::parse(request.body.toStdString()));
        }
        return bodies;
    };

    const auto device = runTask(container.accounts().deviceStatus().future());
    ASSERT_TRUE(device);
    EXPECT_EQ(device->deviceId, 55);
    // The id from the reply is also written to the repository, for the slot that is active.
    EXPECT_EQ(routing().getDeviceId(), 55);
    ASSERT_EQ(registrations().size(), 1);
    EXPECT_EQ(registrations()[0].value("client_id", ""), first.toStdString());
    EXPECT_EQ(registrations()[0].value("name", ""), defaultDeviceName(first).toStdString());
    // With a single slot the key is left out altogether, not sent as false.
    EXPECT_FALSE(registrations()[0].contains("secondary_account"));

    const QString second = runTask(routing().addAccountSlot());
    server.on("GET", "/app/devices/" + second.toUtf8(), test::FakeHttpReply{.status = 404, .body = "{}"});
    runTask(routing().switchActiveSlot(second));
    container.accounts().activeSlotId().invalidate();
    EXPECT_EQ(runTask(container.accounts().deviceStatus().future())->deviceId, 56);
    // The getter follows the active slot, so it gives 56 here while 55 belongs to the first slot.
    EXPECT_EQ(routing().getDeviceId(), 56);
    ASSERT_EQ(registrations().size(), 2);
    // A second slot now exists beside this one, so the registration carries the mark.
    EXPECT_EQ(registrations()[1].value("secondary_account", false), true);

    // The first device's earlier 404 has been used up; from here the server knows it as 55.
    server.on("GET", "/app/devices/" + first.toUtf8(), test::FakeHttpReply{.body = deviceBody(55)});
    runTask(routing().switchActiveSlot(first));
    container.accounts().activeSlotId().invalidate();
    EXPECT_EQ(runTask(container.accounts().deviceStatus().future())->deviceId, 55);
    // Still two, so reading a known device did not register it again.
    EXPECT_EQ(registrations().size(), 2);

    server.on("GET", "/app/devices/" + first.toUtf8(), test::FakeHttpReply{.status = 500, .body = "{}"});
    // The slot has not changed, so the status itself must be invalidated to be computed again.
    container.accounts().deviceStatus().invalidate();
    // A server failure gives no status instead of throwing, unlike the account lookup, which
    // reports a 500 as an error.
    EXPECT_EQ(runTask(container.accounts().deviceStatus().future()), std::nullopt);
}
