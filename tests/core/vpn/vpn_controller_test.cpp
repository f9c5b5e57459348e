/*
 * Tests the VPN controller from the outside: each case sets up servers, defaults and rules through
 * the fixture, calls the controller, and reads the outcome from the calls the scripted runner
 * received and from stored state. Connect tests compare the config sent with startVpn to one made
 * by SingBoxConfigBuilder from the inputs the test expects. Others cover the merge of app rules
 * into the split, managed and imported servers, and who owns a running tunnel. Order inside
 * connect() matters in many of them: permission first, then the stored owner, then the choice of a
 * server, then the start.
 */
#include "core/models/app_route_rule.h"
#include "core/routing/boot_vpn_notifier.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/force_tunnel_notifier.h"
#include "core/routing/home_lan_probes_notifier.h"
#include "core/routing/home_lan_subnets_notifier.h"
#include "core/routing/home_route_server_id_notifier.h"
#include "core/routing/internet_route_server_ids_notifier.h"
#include "core/routing/managed_server_ids_notifier.h"
#include "core/routing/my_server_ids_notifier.h"
#include "core/routing/routing_rules_notifier.h"
#include "core/routing/ru_server_ids_notifier.h"
#include "core/routing/server_groups_notifier.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/storage/self_server_repository.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/sing_box_config_builder.h"
#include "core/vpn/vpn_no_servers_in_scope.h"
#include "core/vpn/vpn_owned_by_other_account.h"
#include "core/vpn/vpn_permission_denied.h"
#include "tests/core/vpn/vpn_controller_fixture.h"
#include "tests/support/run_task.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace orbvane::test {
namespace {

using F = VpnControllerFixture;
using Split = VpnController::SplitRequest;

// Parses the config of the latest start, so after two connects it is the second one. Call it only
// once a start has happened.
nlohmann::ordered_json startedConfig(const F& f)
{
    const auto starts = f.starts();
    EXPECT_FALSE(starts.isEmpty());
    return nlohmann::ordered_json::parse(starts.last().argument(QStringLiteral("config")).toString().toStdString());
}

QStringList outboundTags(const nlohmann::ordered_json& config)
{
    QStringList tags;
    // An outbound without a tag adds an empty string, so the list has one entry per outbound.
    for (const auto& outbound : config["outbounds"])
        tags.append(QString::fromStdString(outbound.value("tag", "")));
    return tags;
}

// --- connect -------------------------------------------------------------------

TEST(VpnController, DirectDefaultStartsWithoutChoosingAServer)
{
    F f;
    f.addServers({F::vless(QStringLiteral("A"), QStringLiteral("10.0.0.1"))});
    // This default sends traffic out directly, so no server has to be chosen even though one is in
    // the list.
    f.setDefault(QStringLiteral("__direct__"));
    runTask(f.controller->connect());

    ASSERT_EQ(f.starts().size(), 1);
    const MethodCall start = f.starts().first();
    EXPECT_EQ(start.argument(QStringLiteral("engine")).toString(), QStringLiteral("singbox"));
    EXPECT_EQ(start.argument(QStringLiteral("splitMode")).toString(), QStringLiteral("none"));
    // The slot sent to the runner is this installation's client id, and the same id is stored as
    // owner further down. The ownership guard compares the two later.
    EXPECT_EQ(start.argument(QStringLiteral("ownerSlot")).toString(), f.core->routing().getOrCreateClientId());
    // Compares whole strings, so an option that the controller sets beyond these four shows up as
    // a difference. The server list still goes into the config although none is selected.
    SingBoxConfigBuilder expected;
    expected.servers = f.core->serverList().state();
    expected.directDefault = true;
    expected.ruDirect = true;
    expected.forceTunnel = f.graph->forceTunnel().state();
    EXPECT_EQ(start.argument(QStringLiteral("config")).toString(), expected.buildJsonString());
    // The next four checks show that selection was skipped altogether: no alternatives to probe,
    // no automatic choice in memory or in storage, and no ping.
    EXPECT_TRUE(f.controller->altProbeIds.isEmpty());
    EXPECT_EQ(f.controller->lastAutoId, std::nullopt);
    EXPECT_EQ(f.core->routing().getLastAutoResolvedId(), std::nullopt);
    EXPECT_EQ(f.pingCalls, 0);
    EXPECT_EQ(f.core->routing().getVpnOwnerSlot(), f.core->routing().getOrCreateClientId());
    EXPECT_FALSE(f.controller->suppressReconnect);
    EXPECT_EQ(f.core->preferences().value(prefkeys::kSelfServerActiveLan), QString(""));
}

TEST(VpnController, PrepareRefusedThrowsBeforeStoringAnything)
{
    F f;
    // Replaces the fixture's answer of true for this one method.
    f.runner->script(QStringLiteral("prepare"), FakeRunnerAnswer::reply(false));
    f.setDefault(QStringLiteral("__direct__"));
    // A try block and not EXPECT_THROW, because the message is checked too. FAIL() leaves the test
    // if nothing is thrown.
    try {
        runTask(f.controller->connect());
        FAIL() << "connect went on";
    } catch (const VpnPermissionDenied& error) {
        EXPECT_STREQ(error.what(), "VPN permission was denied by the user");
    }
    // Permission comes before the owner is written, so a refusal leaves no claim on the tunnel
    // behind.
    EXPECT_EQ(f.core->routing().getVpnOwnerSlot(), std::nullopt);
    // Stays true after a refused connect, whereas a start that goes through leaves it false.
    EXPECT_TRUE(f.controller->suppressReconnect);
    EXPECT_TRUE(f.starts().isEmpty());
}

TEST(VpnController, ASlowSelectionGivesWayToTheFirstUsableServer)
{
    VpnControllerOptions options;
    // Far below the 1500 ms of a ping, so the limit is sure to run out before any measurement is
    // back.
    options.selectionLimit = std::chrono::milliseconds(100);
    F f(options);
    f.addServers({F::vless(QStringLiteral("first"), QStringLiteral("10.0.0.1")),
                  F::vless(QStringLiteral("second"), QStringLiteral("10.0.0.2"))});
    // Only "second" would ever get a measured time. Choosing "first" therefore shows that the
    // fallback follows list order and not the pings.
    f.pingMs = {{QStringLiteral("10.0.0.2:443"), 1}};
    f.pingDelay = std::chrono::milliseconds(1500);
    f.setDefault(QStringLiteral("__auto__"));
    QElapsedTimer watch;
    watch.start();
    runTask(f.controller->connect());
    // Less than one ping delay, which proves that connect() did not wait for the measurements to
    // finish.
    EXPECT_LT(watch.elapsed(), 1400);
    EXPECT_EQ(f.controller->lastAutoId, QStringLiteral("first"));
    EXPECT_EQ(f.starts().size(), 1);
}

TEST(VpnController, AGroupWithoutUsableServersThrowsAfterStoringTheOwner)
{
    F f;
    f.addServers({F::vless(QStringLiteral("A"), QStringLiteral("10.0.0.1"))});
    // No server belongs to this group. The server in the list does not help, since a group default
    // does not fall back to servers outside the group.
    f.setDefault(QStringLiteral("__group__:Empty"));
    try {
        runTask(f.controller->connect());
        FAIL() << "connect went on";
    } catch (const VpnNoServersInScope& error) {
        EXPECT_STREQ(error.what(), "no eligible servers in the selected scope");
    }
    // Ownership is stored before a server is chosen, so it remains even though nothing was
    // started. A refused permission, by contrast, leaves it empty.
    EXPECT_EQ(f.core->routing().getVpnOwnerSlot(), f.core->routing().getOrCreateClientId());
    EXPECT_TRUE(f.starts().isEmpty());
}

TEST(VpnController, RestrictGroupAppliesOnlyToAutomaticDefaultsAndUsesTheForeignScope)
{
    F f;
    f.addServers({F::vless(QStringLiteral("ru-in-g"), QStringLiteral("10.0.0.1")),
                  F::vless(QStringLiteral("fx-in-g"), QStringLiteral("10.0.0.2")),
                  F::vless(QStringLiteral("fx-out"), QStringLiteral("10.0.0.3"))});
    // Of the three servers one is in G and on the ru list, one is only in G, and one is in
    // neither. Only fx-in-g meets both conditions, being in the group and foreign.
    runTask(f.graph->ruServerIds().add(QStringLiteral("ru-in-g")));
    runTask(f.graph->serverGroups().set(QStringLiteral("ru-in-g"), QStringLiteral("G")));
    runTask(f.graph->serverGroups().set(QStringLiteral("fx-in-g"), QStringLiteral("G")));
    // Equal times for all three, so speed cannot explain the choice.
    f.pingMs = {
        {QStringLiteral("10.0.0.1:443"), 1}, {QStringLiteral("10.0.0.2:443"), 1}, {QStringLiteral("10.0.0.3:443"), 1}};

    VpnController::ConnectOptions restricted;
    restricted.restrictGroup = QStringLiteral("G");
    // This default by itself spans all servers, yet a restricted connect still leaves out the ru
    // server of the group.
    f.setDefault(QStringLiteral("__auto_all__"));
    // ScriptedRandom reduces a draw modulo the bound, and different draws could reach different
    // candidates. The same result for 0, 5 and 15 shows that a single candidate was left.
    for (quint64 draw : {0u, 5u, 15u}) {
        f.random->draws = {draw};
        runTask(f.controller->connect(restricted));
        EXPECT_EQ(f.controller->lastAutoId, QStringLiteral("fx-in-g")) << draw;
    }

    // A default that names a server wins over the restriction: fx-out is used although it is
    // outside G. Outbound tags are the server id with "srv-" in front.
    f.setDefault(QStringLiteral("fx-out"));
    runTask(f.controller->connect(restricted));
    EXPECT_EQ(startedConfig(f)["route"]["final"], "srv-fx-out");
}

TEST(VpnController, InternetRouteServersFormThePoolWhenTheyHoldTheTarget)
{
    F f;
    f.addServers({F::vless(QStringLiteral("A"), QStringLiteral("10.0.0.1")),
                  F::vless(QStringLiteral("B"), QStringLiteral("10.0.0.2")),
                  F::vless(QStringLiteral("C"), QStringLiteral("10.0.0.3"))});
    // A separate repository over the same storage. It writes past the notifier, which has to
    // reload before the controller can see the two ids.
    SelfServerRepository own(f.core->preferences(), f.core->keychain());
    runTask(own.setInternetRouteEnabled(QStringLiteral("A"), true));
    runTask(own.setInternetRouteEnabled(QStringLiteral("B"), true));
    f.core->internetRouteServerIds().reload();

    f.setDefault(QStringLiteral("A"));
    runTask(f.controller->connect());
    auto config = startedConfig(f);
    // ASSERT, because the string comparison below would be hard to read if the pool were missing
    // altogether.
    ASSERT_TRUE(outboundTags(config).contains(SingBoxConfigBuilder::kAutoSelectTag));

    SingBoxConfigBuilder withPool;
    withPool.servers = f.core->serverList().state();
    withPool.selectedServerId = QStringLiteral("A");
    withPool.ruDirect = true;
    withPool.forceTunnel = f.graph->forceTunnel().state();
    // The pool holds the route servers A and B; C does not appear in it although it is in the
    // server list.
    withPool.autoPoolIds = {QStringLiteral("A"), QStringLiteral("B")};
    EXPECT_EQ(f.starts().last().argument(QStringLiteral("config")).toString(), withPool.buildJsonString());

    // C is not a route server, so the pool must stay empty. Using A and B anyway would carry the
    // traffic through servers that were not selected.
    f.setDefault(QStringLiteral("C"));
    runTask(f.controller->connect());
    withPool.selectedServerId = QStringLiteral("C");
    withPool.autoPoolIds = {};
    EXPECT_EQ(f.starts().last().argument(QStringLiteral("config")).toString(), withPool.buildJsonString());
}

TEST(VpnController, TheStartCarriesTheMergedSplitAndTheHomeLan)
{
    F f;
    f.addServers({F::vless(QStringLiteral("home"), QStringLiteral("10.0.0.1"))});
    SelfServerRepository own(f.core->preferences(), f.core->keychain());
    // Marks the server as the user's own and stores its LAN subnet and probe address. The three
    // reloads below bring the notifiers in line with storage, as these writes do not pass through
    // them.
    runTask(own.markMyServer(QStringLiteral("home")));
    runTask(own.setLanSubnet(QStringLiteral("home"), QStringLiteral("192.168.7.0/24")));
    runTask(own.setLanProbe(QStringLiteral("home"), QStringLiteral("192.168.7.1:80")));
    f.core->myServerIds().reload();
    f.core->homeLanSubnets().reload();
    f.core->homeLanProbes().reload();
    // One direct and one block rule, so that the start can show which of them reaches the split.
    runTask(f.graph->routingRules().upsert(
        {.packageName = QStringLiteral("com.x"), .target = RouteTarget::direct, .serverId = std::nullopt}));
    runTask(f.graph->routingRules().upsert(
        {.packageName = QStringLiteral("com.blocked"), .target = RouteTarget::block, .serverId = std::nullopt}));
    f.setDefault(QStringLiteral("home"));
    runTask(f.controller->connect());

    const MethodCall start = f.starts().last();
    EXPECT_EQ(start.argument(QStringLiteral("splitMode")).toString(), QStringLiteral("exclude"));
    // Only the direct app is excluded. An excluded app bypasses the tunnel, and com.blocked has to
    // stay inside for its block to take effect.
    EXPECT_EQ(start.argument(QStringLiteral("splitPackages")).toStringList(), QStringList{"com.x"});
    EXPECT_EQ(start.argument(QStringLiteral("homeLanProbe")).toString(), QStringLiteral("192.168.7.1:80"));
    // Keeps the subnet of the connected home server; a start without a home server has none to
    // keep.
    EXPECT_EQ(f.core->preferences().value(prefkeys::kSelfServerActiveLan), QStringLiteral("192.168.7.0/24"));
}

TEST(VpnController, SplitMergeKeepsHomeLanClientsInAndNeverLetsBlockedAppsOut)
{
    const auto rule = [](const char* name, RouteTarget target) {
        return AppRouteRule{.packageName = QString(name), .target = target, .serverId = std::nullopt};
    };
    // These two packages are the home-LAN clients. With homeLan set they have to stay inside the
    // tunnel, whatever the split or a rule says.
    const QString wendrix = QStringLiteral("ru.quillet.wendrix");
    const QString halvora = QStringLiteral("ru.quillet.halvora");
    const SplitTunnelConfig off;
    // Lists a home-LAN client on purpose: it must disappear from the result when homeLan is true
    // and remain when it is false.
    const SplitTunnelConfig exclude{.enabled = true, .mode = SplitTunnelMode::exclude, .packages = {"app.a", wendrix}};
    // Two apps, so that a direct rule can take one out while a blocked one stays in.
    const SplitTunnelConfig include{.enabled = true, .mode = SplitTunnelMode::include, .packages = {"app.a", "app.b"}};
    struct Case {
        const char* name;
        SplitTunnelConfig split;
        QList<AppRouteRule> rules;
        bool homeLan;
        Split expected;
    };
    // In "exclude list" X joins for its direct rule, blocked Y does not, and wendrix drops out for
    // the home LAN: app.a, X. In "include list" app.b leaves for its direct rule, blocked app.a
    // stays, and both clients are added. An include list that ends up empty gives "none", and so
    // does an exclude list with nothing in it. Rules for a server or the default do not touch the
    // split.
    const QList<Case> cases{
        {"nothing", off, {}, true, {"none", {}}},
        {"direct rule", off, {rule("X", RouteTarget::direct)}, true, {"exclude", {"X"}}},
        {"block rule alone", off, {rule("X", RouteTarget::block)}, false, {"none", {}}},
        {"home-LAN client rule", off, {rule("ru.quillet.halvora", RouteTarget::direct)}, true, {"none", {}}},
        {"exclude list",
         exclude,
         {rule("X", RouteTarget::direct), rule("Y", RouteTarget::block)},
         true,
         {"exclude", {"app.a", "X"}}},
        {"exclude without LAN", exclude, {}, false, {"exclude", {"app.a", wendrix}}},
        {"include list",
         include,
         {rule("app.b", RouteTarget::direct), rule("app.a", RouteTarget::block)},
         true,
         {"include", {"app.a", wendrix, halvora}}},
        {"include emptied",
         SplitTunnelConfig{.enabled = true, .mode = SplitTunnelMode::include, .packages = {"X"}},
         {rule("X", RouteTarget::direct)},
         false,
         {"none", {}}},
        {"server and default rules stay",
         off,
         {rule("S", RouteTarget::server), rule("D", RouteTarget::useDefault)},
         false,
         {"none", {}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VpnController::mergeRoutingIntoSplit(c.split, c.rules, c.homeLan), c.expected) << c.name;
}

TEST(VpnController, ReprovisionNodeAsksTheAccountServerOnlyForNumericManagedIds)
{
    F f;
    // Not a number, no digits at all, another prefix, and digits followed by a letter. The whole
    // rest of the id after "managed-" has to be numeric.
    for (const char* id : {"managed-abc", "managed-", "own-7", "managed-1x"})
        EXPECT_FALSE(runTask(f.controller->reprovisionNode(QString(id)))) << id;
    // No request went out, so these ids are turned down locally and not by an answer from the
    // server.
    EXPECT_TRUE(f.account.requests().isEmpty());
}

TEST(VpnController, ReprovisionNodeReplacesAPerDeviceEntryUnderItsId)
{
    F f;
    // Starts as a VLESS entry, so the change of type below proves that it was replaced.
    f.addServers({F::vless(QStringLiteral("managed-5"), QStringLiteral("10.0.0.5"))});
    // The entry is marked per device and its config is empty, so the actual config has to come
    // from the provision request further down.
    f.routeAccountServers(nlohmann::ordered_json::array(
        {{{"id", 5}, {"name", "Node five"}, {"kind", "wg_provision"}, {"config", ""}, {"per_device", true}}}));
    const QString conf = QStringLiteral("[Interface]\nPrivateKey = cHFqouR8HSjqsROokTEdbWBtJZoncpv7QUJmv0U0CSU=\n"
                                        "Address = 10.8.0.2/32\n\n[Peer]\n"
                                        "PublicKey = cHVibGlja2V5cHVibGlja2V5cHVibGlja2V5cHVibDA=\n"
                                        "Endpoint = 10.0.0.5:51820\nAllowedIPs = 0.0.0.0/0\n");
    // The path carries this installation's client id and the node number 5 cut from "managed-5". A
    // request with another id or number would not meet this answer.
    f.account.on(
        "POST",
        QStringLiteral("/app/devices/%1/node/5/provision").arg(f.core->routing().getOrCreateClientId()).toUtf8(),
        FakeHttpReply{.status = 200,
                      .headers = {{"Content-Type", "application/json"}},
                      .body =
                          QByteArray::fromStdString(nlohmann::ordered_json{{"config", conf.toStdString()}}.dump())});
    EXPECT_TRUE(runTask(f.controller->reprovisionNode(QStringLiteral("managed-5"))));
    const ServerList list = f.core->serverList().state();
    // Still one entry: the new server takes the place of the old one. The id stays, so a default
    // that points to it remains valid, while the name comes from the account's list.
    ASSERT_EQ(list.size(), 1);
    EXPECT_TRUE(std::holds_alternative<WireGuardServer>(list.first()));
    EXPECT_EQ(serverId(list.first()), QStringLiteral("managed-5"));
    EXPECT_EQ(serverName(list.first()), QStringLiteral("Node five"));
}

TEST(VpnController, ImportedDeviceConfigReplacesOlderCopiesAndTheirDefault)
{
    F f;
    const QString conf = QStringLiteral("[Interface]\nPrivateKey = cHFqouR8HSjqsROokTEdbWBtJZoncpv7QUJmv0U0CSU=\n"
                                        "Address = 10.8.0.2/32\n\n[Peer]\n"
                                        "PublicKey = cHVibGlja2V5cHVibGlja2V5cHVibGlja2V5cHVibDA=\n"
                                        "Endpoint = 10.0.0.5:51820\nAllowedIPs = 0.0.0.0/0\n");
    runTask(f.controller->importDeviceConfig(conf));
    // Remembered to show that the second import does not reuse it.
    const QString first = serverId(f.core->serverList().state().first());
    EXPECT_EQ(f.graph->defaultServerId().state(), first);
    // The same text again. The older copy is removed and the new one gets a fresh id, so the
    // default has to move along or it would point to a server that is gone.
    runTask(f.controller->importDeviceConfig(conf));
    const ServerList list = f.core->serverList().state();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(serverName(list.first()), QStringLiteral("Amsterdam Server"));
    EXPECT_NE(serverId(list.first()), first);
    EXPECT_EQ(f.graph->defaultServerId().state(), serverId(list.first()));
    // Only the new id is left; the one from the first import was taken out of the managed set
    // together with its server.
    EXPECT_EQ(f.graph->managedServerIds().state(), QSet<QString>{serverId(list.first())});
}

// --- the owner -------------------------------------------------------------------

TEST(VpnController, AnotherAccountsTunnelBlocksUserConnectsAndSilencesAutomaticOnes)
{
    F f;
    f.setDefault(QStringLiteral("__direct__"));
    // The owner is stored before the status arrives, so the tunnel already belongs to another slot
    // when it is reported as up.
    runTask(f.core->routing().setVpnOwnerSlot(QStringLiteral("other-slot")));
    f.reportStatus(QStringLiteral("connected"));
    const QString active = f.core->routing().getOrCreateClientId();

    VpnController::ConnectOptions automatic;
    // A connect not asked for by the user gives up quietly, without an exception. The missing
    // prepare call shows that the guard comes before the permission step.
    automatic.userInitiated = false;
    runTask(f.controller->connect(automatic));
    EXPECT_TRUE(f.runner->callsOf(QStringLiteral("prepare")).isEmpty());

    // The same situation with userInitiated left at its default: now the caller gets an exception
    // that carries the owner's slot.
    try {
        runTask(f.controller->connect());
        FAIL() << "connect went on";
    } catch (const VpnOwnedByOtherAccount& error) {
        EXPECT_STREQ(error.what(), "VPN is already connected under another account");
        EXPECT_EQ(error.ownerSlot(), QStringLiteral("other-slot"));
    }
    EXPECT_TRUE(f.starts().isEmpty());
    // connect() does not wait for its log calls to arrive, so the event loop gets 20 ms to deliver
    // them.
    QTest::qWait(20);
    const auto logs = f.runner->callsOf(QStringLiteral("appLog"));
    ASSERT_EQ(logs.size(), 2);
    EXPECT_EQ(logs[0].argument(QStringLiteral("tag")).toString(), QStringLiteral("VpnGuard"));
    // One log line per blocked attempt, checked in full here; for the second only the ending is
    // compared, since that is what differs.
    EXPECT_EQ(logs[0].argument(QStringLiteral("msg")).toString(),
              QStringLiteral("блок connect: tunnelUp=true(st=VpnState.connected) owner=other-slot active=%1 "
                             "userInitiated=false")
                  .arg(active));
    EXPECT_TRUE(logs[1].argument(QStringLiteral("msg")).toString().endsWith(QStringLiteral("userInitiated=true")));
}

TEST(VpnController, AConnectedStatusRestoresTheBootVpnOwner)
{
    F f;
    // The reply has two lines: "1" for enabled and then the slot of the owner. It is scripted
    // before the status is reported, since that report sets off the query.
    f.runner->script(QStringLiteral("getBootVpn"), FakeRunnerAnswer::reply(QStringLiteral("1\nboot-slot")));
    f.reportStatus(QStringLiteral("connected"));
    // connect() was never called here, so the owner can only have come from the boot VPN reply.
    EXPECT_EQ(f.core->routing().getVpnOwnerSlot(), QStringLiteral("boot-slot"));
}

TEST(VpnController, DisconnectStoresTheUserStopAndClearsTheOwner)
{
    F f;
    f.setDefault(QStringLiteral("__direct__"));
    // Connects first, so that there is a stored owner for disconnect() to clear.
    runTask(f.controller->connect());
    runTask(f.controller->disconnect());
    // The stop is kept twice: as a flag for this run and, through getManualStop(), in storage.
    EXPECT_TRUE(f.controller->userStoppedThisRun);
    EXPECT_TRUE(f.controller->suppressReconnect);
    EXPECT_TRUE(f.core->routing().getManualStop());
    EXPECT_EQ(f.core->routing().getVpnOwnerSlot(), std::nullopt);
    EXPECT_EQ(f.runner->callsOf(QStringLiteral("stopVpn")).size(), 1);
}

TEST(VpnController, ReapplyRestartsOnlyARunningTunnel)
{
    F f;
    f.setDefault(QStringLiteral("__direct__"));
    // No tunnel is reported as up yet, so the call must do nothing.
    runTask(f.controller->reapplyIfActive());
    EXPECT_TRUE(f.starts().isEmpty());
    // Even a failing stop must not keep reapply from starting again, or a changed setting would
    // not reach the running tunnel.
    f.runner->script(QStringLiteral("stopVpn"), FakeRunnerAnswer::error(QStringLiteral("stop_failed")));
    f.reportStatus(QStringLiteral("connected"));
    runTask(f.controller->reapplyIfActive());
    EXPECT_EQ(f.starts().size(), 1);
}

} // namespace
} // namespace orbvane::test

namespace orbvane::test {
namespace {

TEST(VpnController, BootVpnEnableConnectsFirstAndRefusesAnotherAccountsTunnel)
{
    F f;
    f.setDefault(QStringLiteral("__direct__"));
    f.runner->script(QStringLiteral("setBootVpn"), FakeRunnerAnswer::reply({}));
    // The slot differs from the client id, so the state checked below is known to come from the
    // runner's reply and not from the controller's own id.
    f.runner->script(QStringLiteral("getBootVpn"), FakeRunnerAnswer::reply(QStringLiteral("1\nslot")));
    runTask(f.controller->setBootVpnEnabled(true));
    // No tunnel was up, so enabling connects once before the boot setting is passed on.
    EXPECT_EQ(f.starts().size(), 1);
    ASSERT_EQ(f.runner->callsOf(QStringLiteral("setBootVpn")).size(), 1);
    EXPECT_EQ(f.graph->bootVpn().state(), (BootVpnStatus{.enabled = true, .ownerSlot = QStringLiteral("slot")}));

    // Only the answer to getStatus changes and no status is pushed, so the guard has to ask the
    // runner to learn that a tunnel is up.
    f.runner->script(QStringLiteral("getStatus"), FakeRunnerAnswer::reply(QStringLiteral("connected")));
    runTask(f.core->routing().setVpnOwnerSlot(QStringLiteral("other-slot")));
    EXPECT_THROW(runTask(f.controller->setBootVpnEnabled(true)), VpnOwnedByOtherAccount);
    // Still the one call from before: the refusal comes before the runner's boot setting is
    // touched.
    EXPECT_EQ(f.runner->callsOf(QStringLiteral("setBootVpn")).size(), 1);
}

TEST(VpnController, SwitchToServerReconnectsOnlyFromAnAutomaticDefault)
{
    F f;
    f.addServers({F::vless(QStringLiteral("A"), QStringLiteral("10.0.0.1")),
                  F::vless(QStringLiteral("B"), QStringLiteral("10.0.0.2"))});
    // A default chosen by hand is not overridden, even for a server that exists.
    f.setDefault(QStringLiteral("A"));
    EXPECT_FALSE(runTask(f.controller->switchToServer(QStringLiteral("B"))));
    f.setDefault(QStringLiteral("__auto__"));
    f.controller->setLastAuto(QStringLiteral("A"));
    // A is already in use, so a switch would only interrupt the connection. An unknown id, tried
    // next, is turned down as well.
    EXPECT_FALSE(runTask(f.controller->switchToServer(QStringLiteral("A"))));
    EXPECT_FALSE(runTask(f.controller->switchToServer(QStringLiteral("missing"))));
    // Any value other than 1 will do, so that the reset by a successful switch can be seen.
    f.controller->setAutoAttempt(4);
    EXPECT_TRUE(runTask(f.controller->switchToServer(QStringLiteral("B"))));
    EXPECT_EQ(f.controller->autoAttempt(), 1);
    // One start in four calls: the three refused switches left the tunnel alone.
    EXPECT_EQ(f.starts().size(), 1);
}

} // namespace
} // namespace orbvane::test
