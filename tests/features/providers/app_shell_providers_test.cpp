/*
 * Checks how the container derives account state from the active slot. Account records are fetched
 * from a local HTTP server by slot id and kept per id, while the active account and the per-slot
 * switches follow activeSlotId. Switching a slot therefore takes two steps, in this order:
 * switchActiveSlot writes the new id to the repository, then activeSlotId().invalidate() makes the
 * dependants read it. Futures are awaited with runTask; state() shows what is already held without
 * waiting.
 */
#include "channel/in_process_messenger.h"
#include "core/network/billing_api_exception.h"
#include "core/storage/routing_repository.h"
#include "core/vpn/flag_notifier.h"
#include "features/preferences/auto_connect_on_launch_notifier.h"
#include "features/preferences/remote_access_auto_start_notifier.h"
#include "features/providers/account_lookup.h"
#include "features/providers/active_slot_id_notifier.h"
#include "features/providers/app_container.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace orbvane;
using orbvane::test::runTask;

namespace {

// The email goes into the JSON text as it is, so it must hold no character that JSON would need
// escaped.
QByteArray accountBody(const QString& email)
{
    return QStringLiteral(R"({"client_id":"x","email":"%1","devices":[]})").arg(email).toUtf8();
}

// A container whose account client talks to a local account server.
class AppShellProvidersTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared: the server first, because its port goes
    // into the fixture's options, then the fixture and the messenger, which the container needs.
    AppShellProvidersTest()
        : fixture(0, BillingApiOptions{QStringLiteral("http://127.0.0.1:%1").arg(server.port()),
                                       QStringLiteral("http://127.0.0.1:1"), std::chrono::milliseconds(5000)}),
          container(fixture.services(), messenger.appEnd())
    {
    }
    ~AppShellProvidersTest() override { fixture.flush(); }

    RoutingRepository& routing() { return fixture.services().routing(); }
    // Compares the whole target, so a request below the account path, such as one ending in
    // /fs-settings, is not counted.
    int requestsFor(const QString& clientId)
    {
        int count = 0;
        for (const auto& request : server.requests())
            count += request.target == "/app/account/" + clientId.toUtf8() ? 1 : 0;
        return count;
    }

    test::FakeHttpServer server;
    test::CoreServicesFixture fixture;
    InProcessMessenger messenger;
    AppContainer container;
};

} // namespace

TEST_F(AppShellProvidersTest, AnEmptySlotIdHasNoAccountAndSendsNothing)
{
    EXPECT_EQ(runTask(container.account(QString()).future()), std::nullopt);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AppShellProvidersTest, AnAccountTheServerDoesNotKnowIsNoneAndOtherFailuresAreErrors)
{
    server.on("GET", "/app/account/missing", test::FakeHttpReply{.status = 404, .body = R"({"detail":"no"})"});
    server.on("GET", "/app/account/broken", test::FakeHttpReply{.status = 500, .body = "{}"});
    // A 404 is an answer, no such account, while the 500 is thrown from the future and also stays
    // behind as the error in the entry's state.
    EXPECT_EQ(runTask(container.account(QStringLiteral("missing")).future()), std::nullopt);
    EXPECT_THROW(runTask(container.account(QStringLiteral("broken")).future()), BillingApiException);
    EXPECT_TRUE(container.account(QStringLiteral("broken")).state().hasError());
}

// A slot switch writes the active id, then invalidates the active slot id:
// the active account follows the new slot, while the old slot's record stays
// cached in the family.
TEST_F(AppShellProvidersTest, TheActiveAccountFollowsASlotSwitchAndTheOldRecordStaysCached)
{
    const QString first = routing().getOrCreateClientId();
    const QString second = runTask(routing().addAccountSlot());
    // Sets the first slot explicitly, so the test does not depend on which one is active after a
    // slot is added.
    runTask(routing().switchActiveSlot(first));
    container.activeSlotId().invalidate();
    server.on("GET", "/app/account/" + first.toUtf8(), test::FakeHttpReply{.body = accountBody("a@x")});
    server.on("GET", "/app/account/" + second.toUtf8(), test::FakeHttpReply{.body = accountBody("b@x")});

    EXPECT_EQ(runTask(container.activeAccount().future())->email, "a@x");
    runTask(routing().switchActiveSlot(second));
    container.activeSlotId().invalidate();
    EXPECT_EQ(container.activeSlotId().state(), second);
    EXPECT_EQ(runTask(container.activeAccount().future())->email, "b@x");
    EXPECT_EQ(container.account(first).state().value().value()->email, "a@x");
    // One request although the first account was read twice, before and after the switch: the
    // second read came from the cache.
    EXPECT_EQ(requestsFor(first), 1);
}

TEST_F(AppShellProvidersTest, InvalidatingTheActiveAccountFetchesItAgain)
{
    const QString slot = routing().getOrCreateClientId();
    server.on("GET", "/app/account/" + slot.toUtf8(), test::FakeHttpReply{.body = accountBody("old@x")});
    // Replies for one path are used in order: the first fetch gets old@x, the next new@x. The
    // second read below still gives old@x because it sends nothing, so three reads make two
    // requests.
    server.on("GET", "/app/account/" + slot.toUtf8(), test::FakeHttpReply{.body = accountBody("new@x")});
    EXPECT_EQ(runTask(container.activeAccount().future())->email, "old@x");
    EXPECT_EQ(runTask(container.activeAccount().future())->email, "old@x");

    container.invalidateActiveAccount();
    EXPECT_EQ(runTask(container.activeAccount().future())->email, "new@x");
    EXPECT_EQ(requestsFor(slot), 2);
}

TEST_F(AppShellProvidersTest, PerSlotSwitchesAreReadAgainAfterASlotSwitch)
{
    const QString first = routing().getOrCreateClientId();
    const QString second = runTask(routing().addAccountSlot());
    runTask(routing().switchActiveSlot(first));
    container.activeSlotId().invalidate();
    runTask(container.remoteAccessAutoStart().set(true));
    runTask(container.autoConnectOnLaunch().enableExclusive());
    EXPECT_TRUE(container.remoteAccessAutoStart().state());

    runTask(routing().switchActiveSlot(second));
    container.activeSlotId().invalidate();
    EXPECT_FALSE(container.remoteAccessAutoStart().state());
    EXPECT_FALSE(container.autoConnectOnLaunch().state());
    // The first slot's value is still stored; the notifiers have moved to the second slot, where
    // nothing was switched on.
    EXPECT_TRUE(routing().getRemoteAccessAutoStartForSlot(first));

    runTask(routing().switchActiveSlot(first));
    container.activeSlotId().invalidate();
    EXPECT_TRUE(container.remoteAccessAutoStart().state());
    EXPECT_TRUE(container.autoConnectOnLaunch().state());
}

TEST_F(AppShellProvidersTest, HoldsTheShellStateOnceForTheRun)
{
    EXPECT_EQ(&container.appBackHandler(), &container.appBackHandler());
    EXPECT_EQ(&container.router(), &container.router());
    EXPECT_EQ(&container.servers(), &fixture.services().servers());
    EXPECT_FALSE(container.showHiddenFiles().state());
}
