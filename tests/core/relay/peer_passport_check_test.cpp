#include "core/relay/peer_passport_check.h"

#include "core/relay/peer_candidate_store.h"
#include "core/util/clock.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeHttpReply;
using test::FakeHttpServer;
using test::runTask;

struct PassportFixture : ::testing::Test {
    PeerCandidate direct() const
    {
        const QString endpoint = "127.0.0.1:" + QString::number(server.port());
        return {PeerRoute::direct, "http://" + endpoint + "/", "direct:" + endpoint};
    }
    FakeHttpServer server;
    ManualClock clock{1'000'000};
    PeerCandidateStore store{clock};
    PeerPassportCheck check{store};
};

TEST_F(PassportFixture, SendsNoCredentialsAndRefusesAStranger)
{
    // Whatever answers here (another device's server, or a local service a
    // relay pointed us at) is not the device we want.
    server.on("GET", "/", FakeHttpReply{.status = 404, .headers = {{"X-Orbvane-Slot", "T/d9"}}});
    EXPECT_FALSE(runTask(check.mayAuthenticate("d2", direct(), "T")));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(server.requests()[0].headers.contains("Authorization"));
    EXPECT_EQ(server.requests()[0].headers.value("X-Orbvane-Slot-Addr"), "T/__probe__");
    // The failure backs the way off like any other.
    EXPECT_TRUE(store.candidatesFor("d2", {}).isEmpty());
    EXPECT_FALSE(store.isVerified("d2", direct()));
}

TEST_F(PassportFixture, ChecksOnceUntilTheHealthIsForgotten)
{
    server.on("GET", "/", FakeHttpReply{.status = 404, .headers = {{"X-Orbvane-Slot", "T/d2"}}});
    EXPECT_TRUE(runTask(check.mayAuthenticate("d2", direct(), "T")));
    EXPECT_TRUE(runTask(check.mayAuthenticate("d2", direct(), "T")));
    EXPECT_EQ(server.requests().size(), 1);
    store.noteNetworkChanged();
    EXPECT_TRUE(runTask(check.mayAuthenticate("d2", direct(), "T")));
    EXPECT_EQ(server.requests().size(), 2);
    // Another device behind the same address is not taken for it.
    EXPECT_FALSE(runTask(check.mayAuthenticate("d3", direct(), "T")));
}

TEST_F(PassportFixture, AsksNothingOfRelaysAndBridges)
{
    EXPECT_TRUE(runTask(check.mayAuthenticate("d2", {PeerRoute::relay, "https://r/fs/T/d2/", "relay:r"}, "T")));
    EXPECT_TRUE(
        runTask(check.mayAuthenticate("d2", {PeerRoute::bridge, "http://127.0.0.1:1/", "bridge:127.0.0.1:1"}, "T")));
    EXPECT_TRUE(server.requests().isEmpty());
    // Without a token nothing can be checked, so nothing is sent.
    EXPECT_FALSE(runTask(check.mayAuthenticate("d2", direct(), "")));
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
} // namespace orbvane
