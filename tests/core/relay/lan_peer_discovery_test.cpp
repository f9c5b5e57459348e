/*
 * Checks how peers on the local network are found: building host:port targets, probing them with a
 * limited pool of workers, and reading an identity from an HTTP reply. The pool test swaps the
 * network for a coroutine that counts its own calls, so load and early stopping can be measured.
 * The last test sends real requests to fake servers on loopback.
 */
#include "core/relay/lan_peer_discovery.h"

#include "tests/support/fake_http_server.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeHttpReply;
using test::FakeHttpServer;
using test::runTask;
using namespace std::chrono_literals;

TEST(LanPeerDiscovery, ListsTheNeighboursOfEachOwnNetwork)
{
    const auto targets = LanPeerDiscovery::targetsFor({"192.168.1.10", "192.168.1.20"}, {8080, 8081});
    // Hosts 1 to 254 less the two own addresses leave 252, and two ports make 504. Index 252
    // starts the second port, so the port is the outer loop and the host the inner one.
    ASSERT_EQ(targets.size(), 504);
    EXPECT_FALSE(targets.contains("192.168.1.10:8080"));
    EXPECT_FALSE(targets.contains("192.168.1.20:8081"));
    EXPECT_EQ(targets.first(), "192.168.1.1:8080");
    EXPECT_EQ(targets[251], "192.168.1.254:8080");
    EXPECT_EQ(targets[252], "192.168.1.1:8081");
    EXPECT_EQ(QSet<QString>(targets.begin(), targets.end()).size(), 504);

    // Four networks, one port: cut at 900, networks in first-seen order.
    const auto capped = LanPeerDiscovery::targetsFor({"10.0.3.1", "10.0.1.1", "10.0.2.1", "10.0.4.1"}, {80});
    // Each network offers 253 hosts, 1012 in total, so the cut leaves 900 - 759 = 141 targets for
    // the fourth.
    ASSERT_EQ(capped.size(), 900);
    EXPECT_EQ(capped.first(), "10.0.3.2:80");
    EXPECT_EQ(capped[253], "10.0.1.2:80");
    EXPECT_TRUE(capped.last().startsWith("10.0.4."));

    // Bad addresses and ports are skipped; a repeated port counts once.
    EXPECT_EQ(LanPeerDiscovery::targetsFor({"10.0.0.x", "fe80::1", "10.0.0"}, {80}), QStringList());
    EXPECT_EQ(LanPeerDiscovery::targetsFor({"10.1.1.1"}, {0, 70000, -1, 80, 80}).size(), 253);
}

TEST(LanPeerDiscovery, FindsWantedIdentitiesWithAtMost24ProbesAtOnce)
{
    QStringList targets;
    for (int host = 1; host <= 200; ++host)
        targets.append("10.0.0." + QString::number(host) + ":80");
    int running = 0;
    int peak = 0;
    int probed = 0;
    LanPeerDiscovery discovery([&](QString target) -> QCoro::Task<std::optional<QString>> {
        ++running;
        ++probed;
        peak = std::max(peak, running);
        QTimer timer;
        timer.start(1);
        co_await timer;
        // The count drops before the throw below, so a failed probe can't leave it too high and
        // spoil the final check for zero.
        --running;
        if (target == "10.0.0.7:80")
            throw std::runtime_error("probe failed");
        if (target == "10.0.0.50:80" || target == "10.0.0.51:80")
            co_return QStringLiteral("T/d2");
        if (target == "10.0.0.60:80")
            co_return QStringLiteral("T/other");
        if (target == "10.0.0.120:80")
            co_return QStringLiteral("T/d3");
        co_return std::nullopt;
    });
    const auto found = runTask(discovery.find(targets, {"T/d2", "T/d3"}));
    EXPECT_EQ(found, (QMap<QString, QString>{{"T/d2", "10.0.0.50:80"}, {"T/d3", "10.0.0.120:80"}}));
    EXPECT_EQ(peak, LanPeerDiscovery::kWorkers);
    // Workers stop once both answered: the last targets are never probed.
    EXPECT_LT(probed, 200);
    // Zero means find() let the probes in flight end before it returned; they hold references to
    // this test's locals.
    EXPECT_EQ(running, 0);

    EXPECT_TRUE(runTask(discovery.find(targets, {})).isEmpty());
    EXPECT_TRUE(runTask(discovery.find({}, {"T/d2"})).isEmpty());
}

TEST(LanPeerDiscovery, AsksForTheIdentityWithoutCredentials)
{
    FakeHttpServer server;
    // The probe accepts the 404, since the identity comes from the header, and trims the spaces
    // around it.
    server.on("GET", "/", FakeHttpReply{.status = 404, .headers = {{"X-Orbvane-Slot", " T/d2 "}}});
    const QString target = "127.0.0.1:" + QString::number(server.port());
    EXPECT_EQ(runTask(LanPeerDiscovery::probePassport(target, "T")), QString("T/d2"));
    ASSERT_EQ(server.requests().size(), 1);
    const auto headers = server.requests()[0].headers;
    EXPECT_EQ(headers.value("X-Orbvane-Slot-Addr"), "T/__probe__");
    EXPECT_FALSE(headers.contains("Authorization"));

    FakeHttpServer anonymous;
    anonymous.on("GET", "/", FakeHttpReply{.status = 404});
    EXPECT_EQ(runTask(LanPeerDiscovery::probePassport("127.0.0.1:" + QString::number(anonymous.port()), "T")),
              std::nullopt);
    // This reply holds a valid identity, so an empty result shows that the probe gave up before
    // the five seconds passed.
    FakeHttpServer silent;
    silent.on("GET", "/", FakeHttpReply{.status = 404, .headers = {{"X-Orbvane-Slot", "T/d2"}}, .delay = 5000ms});
    EXPECT_EQ(runTask(LanPeerDiscovery::probePassport("127.0.0.1:" + QString::number(silent.port()), "T")),
              std::nullopt);
}

} // namespace
} // namespace orbvane
