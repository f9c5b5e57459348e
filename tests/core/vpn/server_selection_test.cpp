#include "core/routing/non_foreign_server_ids_notifier.h"
#include "core/routing/proxy_server_ids_notifier.h"
#include "core/routing/ru_server_ids_notifier.h"
#include "core/routing/server_groups_notifier.h"
#include "core/routing/whitelist_server_ids_notifier.h"
#include "core/storage/routing_repository.h"
#include "core/vpn/random_source.h"
#include "core/vpn/server_ids.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_controller.h"
#include "tests/core/vpn/vpn_controller_fixture.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

namespace orbvane::test {
namespace {

using F = VpnControllerFixture;

// --- ids ------------------------------------------------------------------

TEST(ServerIds, TellTheSpecialIdsApart)
{
    for (const char* id : {"__auto__", "__auto_all__", "__auto_foreign__", "__auto_ru__"}) {
        EXPECT_TRUE(isAutoServerId(QString(id))) << id;
        EXPECT_TRUE(isAutoOrGroupServerId(QString(id))) << id;
        EXPECT_FALSE(isGroupServerId(QString(id))) << id;
    }
    EXPECT_FALSE(isAutoServerId(QStringLiteral("__auto_x__")));
    EXPECT_FALSE(isAutoServerId(std::nullopt));
    EXPECT_FALSE(isAutoOrGroupServerId(QStringLiteral("__direct__")));
    EXPECT_EQ(groupOfServerId(QStringLiteral("__group__: Fast ")), QStringLiteral(" Fast "));
    EXPECT_EQ(groupOfServerId(QStringLiteral("managed-1")), std::nullopt);

    const QSet<QString> managed{QStringLiteral("managed-1")};
    const QMap<QString, QString> groups{{QStringLiteral("managed-1"), QStringLiteral("Fast")}};
    EXPECT_FALSE(isUnavailableManagedSelection(std::nullopt, managed, groups));
    EXPECT_FALSE(isUnavailableManagedSelection(QStringLiteral("managed-1"), managed, groups));
    EXPECT_TRUE(isUnavailableManagedSelection(QStringLiteral("managed-2"), managed, groups));
    EXPECT_FALSE(isUnavailableManagedSelection(QStringLiteral("__group__:Fast"), managed, groups));
    EXPECT_TRUE(isUnavailableManagedSelection(QStringLiteral("__group__:Slow"), managed, groups));
    EXPECT_FALSE(isUnavailableManagedSelection(QStringLiteral("own-1"), managed, groups));
}

// --- scopes ------------------------------------------------------------------

TEST(ServerSelection, ScopesAcceptTheirServersAndGroupsCompareExactly)
{
    F f;
    runTask(f.graph->ruServerIds().add(QStringLiteral("ru")));
    runTask(f.graph->nonForeignServerIds().add(QStringLiteral("nf")));
    runTask(f.graph->serverGroups().set(QStringLiteral("fx"), QStringLiteral("Fast")));
    const Server foreign = F::vless(QStringLiteral("fx"), QStringLiteral("127.0.0.1"));
    const Server ru = F::vless(QStringLiteral("ru"), QStringLiteral("127.0.0.1"));
    const Server nonForeign = F::vless(QStringLiteral("nf"), QStringLiteral("127.0.0.1"));

    struct Case {
        const Server* server;
        AutoScope scope;
        bool expected;
    };
    const Case cases[] = {
        {&foreign, AutoScope::all, true},        {&foreign, AutoScope::foreign, true},
        {&foreign, AutoScope::russia, false},    {&ru, AutoScope::all, true},
        {&ru, AutoScope::foreign, false},        {&ru, AutoScope::russia, true},
        {&nonForeign, AutoScope::all, false},    {&nonForeign, AutoScope::foreign, false},
        {&nonForeign, AutoScope::russia, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.controller->inAutoScope(*c.server, c.scope, std::nullopt), c.expected)
            << serverId(*c.server).toStdString() << " " << int(c.scope);

    EXPECT_TRUE(f.controller->inAutoScope(foreign, AutoScope::foreign, QStringLiteral("Fast")));
    EXPECT_FALSE(f.controller->inAutoScope(foreign, AutoScope::foreign, QStringLiteral(" Fast")));
    EXPECT_FALSE(f.controller->inAutoScope(ru, AutoScope::foreign, QStringLiteral("Fast")));
}

TEST(ServerSelection, LegacyWireGuardAndWhitelistServersAreNeverEligible)
{
    F f;
    f.addServers({F::wireGuard(QStringLiteral("wg-imported"), QStringLiteral("127.0.0.1")),
                  F::vless(QStringLiteral("white"), QStringLiteral("127.0.0.1")),
                  F::wireGuard(QStringLiteral("managed-3"), QStringLiteral("127.0.0.1")),
                  F::vless(QStringLiteral("b"), QStringLiteral("127.0.0.1"))});
    runTask(f.graph->whitelistServerIds().add(QStringLiteral("white")));
    f.setDefault(QStringLiteral("__auto__"));
    const ServerList list = f.core->serverList().state();
    EXPECT_EQ(f.controller->firstInScope(list, AutoScope::foreign, {}, std::nullopt), QStringLiteral("managed-3"));
    EXPECT_EQ(f.controller->availableServerCount({}), 2);
    EXPECT_EQ(f.controller->availableServerCount({QStringLiteral("managed-3")}), 1);
    EXPECT_EQ(f.controller->availableServerCount({QStringLiteral("managed-3"), QStringLiteral("b")}), 0);
}

// --- pings and draws -------------------------------------------------------------

TEST(ServerPings, WeightsOneAndThreeAtEqualTimesScoreTenAndThirty)
{
    F f;
    f.pingMs = {{QStringLiteral("10.0.0.1:443"), 40}, {QStringLiteral("10.0.0.2:443"), 40}};
    const ServerList servers{F::vless(QStringLiteral("A"), QStringLiteral("10.0.0.1")),
                             F::vless(QStringLiteral("B"), QStringLiteral("10.0.0.2"))};
    const QMap<QString, qint64> weights{{QStringLiteral("A"), 1}, {QStringLiteral("B"), 3}};
    // r in [0, 40): 0..9 falls to A, 10..39 to B.
    for (const auto& [draw, expected] : {std::pair{0, "A"}, {9, "A"}, {10, "B"}, {39, "B"}}) {
        f.random->draws = {quint64(draw)};
        EXPECT_EQ(runTask(f.controller->pinger().pickPingWeightedServerId(servers, weights)), QString(expected))
            << draw;
        EXPECT_EQ(f.random->bounds.last(), 40u);
    }
}

TEST(ServerPings, AnUnmeasuredWireGuardServerTakesTheDrawAlone)
{
    F f;
    f.pingMs = {{QStringLiteral("10.0.0.1:443"), 5}};
    const ServerList servers{F::vless(QStringLiteral("V"), QStringLiteral("10.0.0.1")),
                             F::wireGuard(QStringLiteral("W"), QStringLiteral("10.0.0.2"))};
    for (quint64 draw : {0u, 5u, 99999u}) {
        f.random->draws = {draw};
        EXPECT_EQ(runTask(f.controller->pinger().pickPingWeightedServerId(servers, {})), QStringLiteral("W"));
    }
    EXPECT_EQ(f.random->bounds.last(), 10u); // 1000 / (40 + 60)
}

TEST(ServerPings, NothingMeasuredFallsBackToWeightAloneAndToTheFirstServer)
{
    F f;
    const ServerList servers{F::vless(QStringLiteral("A"), QStringLiteral("10.0.0.1")),
                             F::vless(QStringLiteral("B"), QStringLiteral("10.0.0.2"))};
    const QMap<QString, qint64> weights{{QStringLiteral("A"), 2}, {QStringLiteral("B"), 5}};
    f.random->draws = {2};
    EXPECT_EQ(runTask(f.controller->pinger().pickPingWeightedServerId(servers, weights)), QStringLiteral("B"));
    EXPECT_EQ(f.random->bounds.last(), 7u);
    EXPECT_EQ(runTask(f.controller->pinger().pickFastestServerId(servers)), QStringLiteral("A"));
    EXPECT_EQ(runTask(f.controller->pinger().pickPingWeightedServerId({}, weights)), std::nullopt);
    EXPECT_EQ(
        f.controller->pinger().pickWeightedServerId(servers, {{QStringLiteral("A"), 0}, {QStringLiteral("B"), 0}}),
        QStringLiteral("A"));
}

TEST(ServerPings, FastestKeepsTheFirstOnATieAndReportsWhatWasMeasured)
{
    F f;
    f.pingMs = {{QStringLiteral("10.0.0.2:443"), 30}, {QStringLiteral("10.0.0.3:443"), 30}};
    QMap<QString, qint64> reported;
    f.controller->pinger().setOnServerPingsMeasured([&](QMap<QString, qint64> pings) { reported = pings; });
    const ServerList servers{F::vless(QStringLiteral("A"), QStringLiteral("10.0.0.1")),
                             F::vless(QStringLiteral("B"), QStringLiteral("10.0.0.2")),
                             F::vless(QStringLiteral("C"), QStringLiteral("10.0.0.3"))};
    EXPECT_EQ(runTask(f.controller->pinger().pickFastestServerId(servers)), QStringLiteral("B"));
    EXPECT_EQ(reported, (QMap<QString, qint64>{{QStringLiteral("B"), 30}, {QStringLiteral("C"), 30}}));
}

TEST(ServerPings, TheSystemSourceDoesNotRepeatOneSequenceEveryRun)
{
    SystemRandomSource first;
    SystemRandomSource second;
    QList<quint64> a;
    QList<quint64> b;
    for (int i = 0; i < 8; ++i) {
        a.append(first.below(1u << 30));
        b.append(second.below(1u << 30));
    }
    EXPECT_NE(a, b);
}

// --- _resolveAuto ----------------------------------------------------------------

TEST(ServerSelection, AfterAFailureTheSameHostsBestProtocolIsTriedWithoutMeasuring)
{
    F f;
    f.addServers({F::trojan(QStringLiteral("A"), QStringLiteral("10.0.0.1")),
                  F::trojan(QStringLiteral("T"), QStringLiteral("10.0.0.1")),
                  F::vless(QStringLiteral("V"), QStringLiteral("10.0.0.1")),
                  F::vless(QStringLiteral("X"), QStringLiteral("10.0.0.9"))});
    f.controller->lastAutoId = QStringLiteral("A");
    const auto picked =
        runTask(f.controller->resolveAuto(f.core->serverList().state(), AutoScope::foreign, {QStringLiteral("A")}));
    EXPECT_EQ(picked, QStringLiteral("V"));
    EXPECT_EQ(f.pingCalls, 0);
}

TEST(ServerSelection, AccountWeightsReachTheDrawAndDeadManagedEntriesDrop)
{
    F f;
    f.routeAccountServers(nlohmann::ordered_json::array({
        {{"id", 1}, {"name", "one"}, {"kind", "config"}, {"config", ""}, {"weight", 1}},
        {{"id", 2}, {"name", "two"}, {"kind", "config"}, {"config", ""}, {"weight", 3}},
    }));
    f.addServers({F::vless(QStringLiteral("managed-1"), QStringLiteral("10.0.0.1")),
                  F::vless(QStringLiteral("managed-2"), QStringLiteral("10.0.0.2")),
                  F::vless(QStringLiteral("managed-7"), QStringLiteral("10.0.0.7"))});
    f.pingMs = {{QStringLiteral("10.0.0.1:443"), 40},
                {QStringLiteral("10.0.0.2:443"), 40},
                {QStringLiteral("10.0.0.7:443"), 1}};
    f.random->draws = {10};
    EXPECT_EQ(runTask(f.controller->resolveAuto(f.core->serverList().state(), AutoScope::foreign)),
              QStringLiteral("managed-2"));
    EXPECT_EQ(f.random->bounds.last(), 40u);
}

TEST(ServerSelection, ProxiesAreUsedOnEveryThirdAttemptInGroupsAndOtherScopes)
{
    struct Case {
        AutoScope scope;
        std::optional<QString> group;
    };
    const Case cases[] = {
        {AutoScope::all, std::nullopt}, {AutoScope::russia, std::nullopt}, {AutoScope::foreign, QStringLiteral("G")}};
    for (const Case& c : cases) {
        F f;
        f.addServers({F::vless(QStringLiteral("plain"), QStringLiteral("10.0.0.1")),
                      F::vless(QStringLiteral("proxy"), QStringLiteral("10.0.0.2"))});
        runTask(f.graph->proxyServerIds().add(QStringLiteral("proxy")));
        if (c.scope == AutoScope::russia) {
            runTask(f.graph->ruServerIds().add(QStringLiteral("plain")));
            runTask(f.graph->ruServerIds().add(QStringLiteral("proxy")));
        }
        runTask(f.graph->serverGroups().set(QStringLiteral("plain"), QStringLiteral("G")));
        runTask(f.graph->serverGroups().set(QStringLiteral("proxy"), QStringLiteral("G")));
        for (int attempt = 0; attempt < 9; ++attempt) {
            f.controller->setAutoAttempt(attempt);
            const auto picked = runTask(f.controller->resolveAuto(f.core->serverList().state(), c.scope, {}, c.group));
            EXPECT_EQ(picked, attempt % 3 == 2 ? QStringLiteral("proxy") : QStringLiteral("plain"))
                << int(c.scope) << " attempt " << attempt;
        }
    }
}

TEST(ServerSelection, ForeignScopeSkipsGroupsThatFailedTwiceThenStartsOver)
{
    F f;
    f.addServers({F::vless(QStringLiteral("g1"), QStringLiteral("10.0.0.1")),
                  F::vless(QStringLiteral("g2"), QStringLiteral("10.0.0.2")),
                  F::vless(QStringLiteral("proxy"), QStringLiteral("10.0.0.3"))});
    runTask(f.graph->proxyServerIds().add(QStringLiteral("proxy")));
    runTask(f.graph->serverGroups().set(QStringLiteral("g1"), QStringLiteral("G")));
    runTask(f.graph->serverGroups().set(QStringLiteral("g2"), QStringLiteral("G")));
    f.setDefault(QStringLiteral("__auto__"));

    EXPECT_TRUE(runTask(f.controller->reconnectAvoiding(QStringLiteral("g1"), std::nullopt)));
    EXPECT_EQ(f.controller->groupFailures().value(QStringLiteral("G")), 1);
    EXPECT_EQ(f.controller->lastAutoId, QStringLiteral("g2"));

    EXPECT_TRUE(runTask(f.controller->reconnectAvoiding(QStringLiteral("g1"), std::nullopt)));
    EXPECT_EQ(f.controller->lastAutoId, QStringLiteral("proxy"));
    EXPECT_TRUE(f.controller->groupFailures().isEmpty());
    EXPECT_EQ(f.controller->autoAttempt(), 2);
}

// --- pool and alternatives -----------------------------------------------------------

TEST(ServerSelection, PoolAndAlternativesFollowKindAndProxyRules)
{
    F f;
    runTask(f.graph->proxyServerIds().add(QStringLiteral("px")));
    const ServerList candidates{F::vless(QStringLiteral("act"), QStringLiteral("10.0.0.1")),
                                F::wireGuard(QStringLiteral("managed-wg"), QStringLiteral("10.0.0.2")),
                                F::vless(QStringLiteral("v2"), QStringLiteral("10.0.0.3")),
                                F::trojan(QStringLiteral("t"), QStringLiteral("10.0.0.4")),
                                F::vless(QStringLiteral("px"), QStringLiteral("10.0.0.5"))};
    EXPECT_EQ(f.controller->autoPoolIds(candidates, std::nullopt, QStringLiteral("act"), AutoScope::foreign),
              (QStringList{"act", "v2", "t"}));
    EXPECT_EQ(f.controller->autoPoolIds(candidates, std::nullopt, QStringLiteral("px"), AutoScope::foreign),
              (QStringList{"px"}));
    EXPECT_EQ(f.controller->computeAltProbeIds(candidates, QStringLiteral("act"), std::nullopt, AutoScope::foreign),
              (QStringList{"managed-wg", "v2", "px"}));
    EXPECT_TRUE(f.controller->computeAltProbeIds(candidates, std::nullopt, std::nullopt, AutoScope::foreign).isEmpty());
}

TEST(ServerSelection, TheActiveServerFollowsTheDefaultAndTheLastAutomaticPick)
{
    F f;
    EXPECT_EQ(f.controller->activeOutboundId(), std::nullopt);
    f.setDefault(QStringLiteral("__direct__"));
    EXPECT_EQ(f.controller->activeOutboundId(), std::nullopt);
    f.setDefault(QStringLiteral("fixed"));
    EXPECT_EQ(f.controller->activeOutboundId(), QStringLiteral("fixed"));
    f.setDefault(QStringLiteral("__auto_all__"));
    runTask(f.core->routing().setLastAutoResolvedId(QStringLiteral("stored")));
    EXPECT_EQ(f.controller->activeOutboundId(), QStringLiteral("stored"));
    f.controller->setLastAuto(QStringLiteral("now"));
    EXPECT_EQ(f.controller->activeOutboundId(), QStringLiteral("now"));
    EXPECT_EQ(f.core->routing().getLastAutoResolvedId(), QStringLiteral("now"));
}

} // namespace
} // namespace orbvane::test
