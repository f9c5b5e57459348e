// The routing state: every notifier stores through the settings repository
// first and publishes after, and the Russian-app rules follow the route
// target and the installed apps.
#include "channel/in_process_messenger.h"
#include "channel/platform_exception.h"
#include "core/models/json_conversion_error.h"
#include "core/net/http_client.h"
#include "core/network/billing_api_service.h"
#include "core/routing/ad_block_mode_notifier.h"
#include "core/routing/always_on_enabled_notifier.h"
#include "core/routing/boot_vpn_busy_notifier.h"
#include "core/routing/boot_vpn_notifier.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/force_tunnel_defaults.h"
#include "core/routing/force_tunnel_notifier.h"
#include "core/routing/kill_switch_notifier.h"
#include "core/routing/managed_server_ids_notifier.h"
#include "core/routing/non_foreign_server_ids_notifier.h"
#include "core/routing/proxy_server_ids_notifier.h"
#include "core/routing/routing_rules_notifier.h"
#include "core/routing/ru_app_rules_reconciler.h"
#include "core/routing/ru_apps_bypass_notifier.h"
#include "core/routing/ru_domains_notifier.h"
#include "core/routing/ru_route_target_notifier.h"
#include "core/routing/ru_server_ids_notifier.h"
#include "core/routing/ru_wide_domains_notifier.h"
#include "core/routing/server_groups_notifier.h"
#include "core/routing/split_tunnel_notifier.h"
#include "core/routing/whitelist_server_ids_notifier.h"
#include "core/storage/preference_keys.h"
#include "core/util/format_error.h"
#include "core/util/json_variant.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_platform_channel.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_runner.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeHttpReply;
using test::FakeRunnerAnswer;
using test::runTask;

// Joins the real routing repository, rules notifier and reconciler to fakes at the edges: a local
// HTTP server answers the account requests, and a runner at the platform end of an in-process
// messenger answers the channel calls. Tests build further notifiers on top, and these share one
// store and one rules notifier, so a change made through one can be checked through the others.
class RoutingStateTest : public ::testing::Test {
protected:
    // Both base addresses lead to the same fake server, so a request is answered there whichever
    // of the two it goes to.
    RoutingStateTest()
        : billing(http, {QStringLiteral("http://127.0.0.1:%1").arg(accountServer.port()),
                         QStringLiteral("http://127.0.0.1:%1").arg(accountServer.port())})
    {
    }
    // A destructor's body runs before the members are destroyed, so the flush still finds the
    // fixture and everything it uses alive.
    ~RoutingStateTest() override { fixture.flush(); }

    RoutingRepository& routing() { return fixture.services().routing(); }

    // Reads the repository when the notifier publishes: the value is
    // stored by then.
    template <typename Notifier, typename Read>
    auto storedAtPublish(Notifier& notifier, Read read)
    {
        // The result is shared because the connection outlives this call. It stays empty until the
        // notifier publishes, and each publish overwrites it with what the store holds at that
        // moment.
        auto seen = std::make_shared<std::optional<decltype(read())>>();
        QObject::connect(&notifier, &NotifierBase::changed, &notifier, [seen, read] { *seen = read(); });
        return seen;
    }

    void accountRuApps(const QByteArray& list) { accountServer.on("GET", "/app/ru-apps", FakeHttpReply{.body = list}); }

    void installed(const QVariantList& apps) { runner.script("getInstalledApps", FakeRunnerAnswer::reply(apps)); }

    // The package name doubles as the display name, since the tests look only at the package and
    // its uid.
    static QVariantMap app(const QString& packageName, qint64 uid)
    {
        return {{"packageName", packageName}, {"appName", packageName}, {"uid", uid}};
    }

    // Reads from the store and not from the rules notifier, so that a test can compare the two.
    QList<AppRouteRule> storedRules() { return routing().getRules(); }

    // Members are built in this order, and each may use only those above it: billing needs the
    // server's port and http, runner and channel need the messenger, and the reconciler needs
    // rules. They are destroyed in reverse, so a user goes before what it uses. Keep that when
    // adding one.
    test::CoreServicesFixture fixture;
    test::FakeHttpServer accountServer;
    HttpClient http;
    BillingApiService billing;
    InProcessMessenger messenger;
    test::FakeRunner runner{messenger.platformEnd()};
    VpnPlatformChannel channel{messenger.appEnd()};
    RoutingRulesNotifier rules{routing()};
    RuAppRulesReconciler reconciler{routing(), fixture.services().serverList(), rules};
};

// --- settings that are one value ---------------------------------------------------------

TEST_F(RoutingStateTest, SimpleSettingsAreStoredBeforeTheyArePublished)
{
    KillSwitchNotifier killSwitch(routing());
    RuWideDomainsNotifier wide(routing());
    AdBlockModeNotifier adBlock(routing());
    EXPECT_FALSE(killSwitch.state());
    EXPECT_EQ(adBlock.state(), AdBlockMode::off);

    // The recorders are connected before the first set(), because they see only what is published
    // from then on.
    const auto killSwitchSeen = storedAtPublish(killSwitch, [this] { return routing().getKillSwitch(); });
    const auto wideSeen = storedAtPublish(wide, [this] { return routing().getRuWideDomains(); });
    const auto adBlockSeen = storedAtPublish(adBlock, [this] { return routing().getAdBlockMode(); });
    runTask(killSwitch.set(true));
    runTask(wide.set(true));
    runTask(adBlock.set(AdBlockMode::geosite));

    EXPECT_TRUE(killSwitch.state());
    // The recorder holds an optional, so this fails both when nothing was published and when the
    // old value was still in the store at that moment.
    EXPECT_EQ(*killSwitchSeen, true);
    EXPECT_TRUE(wide.state());
    EXPECT_EQ(*wideSeen, true);
    EXPECT_EQ(adBlock.state(), AdBlockMode::geosite);
    EXPECT_EQ(*adBlockSeen, AdBlockMode::geosite);
    EXPECT_TRUE(KillSwitchNotifier(routing()).state()) << "a new notifier builds from the store";
}

TEST_F(RoutingStateTest, DefaultServerIsPublishedExactlyAsGiven)
{
    DefaultServerNotifier defaultServer(routing());
    EXPECT_EQ(defaultServer.state(), std::nullopt);
    QSignalSpy changed(&defaultServer, &NotifierBase::changed);

    // The notifier keeps its argument and does not take over what the store reads back, so for
    // this id the two differ: state() gives __auto__ and the repository __auto_foreign__.
    runTask(defaultServer.set(QStringLiteral("__auto__")));
    EXPECT_EQ(defaultServer.state(), QStringLiteral("__auto__"));
    EXPECT_EQ(routing().getDefaultServerId(), QStringLiteral("__auto_foreign__")) << "the store reads it back so";
    runTask(defaultServer.set(std::nullopt));
    EXPECT_EQ(defaultServer.state(), std::nullopt);
    EXPECT_EQ(routing().getDefaultServerId(), std::nullopt);
    // One signal for each set(), the one that clears the value included.
    EXPECT_EQ(changed.count(), 2);
}

// --- lists ---------------------------------------------------------------------------------

TEST_F(RoutingStateTest, UpsertLeavesOneRulePerPackageAtTheEnd)
{
    runTask(rules.upsert({"a.app", 1, RouteTarget::direct, std::nullopt}));
    runTask(rules.upsert({"b.app", 2, RouteTarget::block, std::nullopt}));
    // The later rule for a.app replaces the earlier one and goes to the end instead of taking its
    // old place: a, b, a leaves b, a, with the new uid 3 and the new target.
    runTask(rules.upsert({"a.app", 3, RouteTarget::server, QStringLiteral("s1")}));
    const QList<AppRouteRule> expected{{"b.app", 2, RouteTarget::block, std::nullopt},
                                       {"a.app", 3, RouteTarget::server, QStringLiteral("s1")}};
    EXPECT_EQ(rules.state(), expected);
    EXPECT_EQ(storedRules(), expected);

    runTask(rules.remove("b.app"));
    EXPECT_EQ(rules.state(), expected.mid(1));
}

TEST_F(RoutingStateTest, DomainListsPublishWhatIsInForce)
{
    RuDomainsNotifier domains(routing());
    runTask(domains.setServerList({"ya.ru", "vk.com"}));
    // Single edits are laid over the server's list: ya.ru and vk.com, less vk.com, plus ok.ru at
    // the end, gives ya.ru and ok.ru.
    runTask(domains.removeDomain("vk.com"));
    runTask(domains.addDomain("ok.ru"));
    EXPECT_EQ(domains.state(), routing().getEffectiveRuDomains());
    EXPECT_EQ(domains.state(), (QStringList{"ya.ru", "ok.ru"}));

    ForceTunnelNotifier forced(routing());
    runTask(forced.setServerList({"t.me"}));
    EXPECT_EQ(forced.state(), QStringList{"t.me"});
    // An empty list from the server does not mean that nothing is forced. The size check below
    // tells the built-in list from an empty one and from the single t.me stored before.
    runTask(forced.setServerList({}));
    EXPECT_EQ(forced.state(), routing().getForceTunnel()) << "the built-in list";
    EXPECT_GT(forced.state().size(), 1);
}

TEST_F(RoutingStateTest, GroupsAreTrimmedAndABlankGroupRemovesTheServer)
{
    ServerGroupsNotifier groups(routing());
    runTask(groups.set("managed-1", "  EU  "));
    runTask(groups.set("managed-2", "US"));
    EXPECT_EQ(groups.state(), (QMap<QString, QString>{{"managed-1", "EU"}, {"managed-2", "US"}}));
    // Trimming leaves nothing of three spaces, and an empty group erases the entry instead of
    // being stored as a blank name.
    runTask(groups.set("managed-1", "   "));
    EXPECT_EQ(groups.state(), (QMap<QString, QString>{{"managed-2", "US"}}));
    EXPECT_EQ(groups.state(), routing().getServerGroups());
}

TEST_F(RoutingStateTest, EachServerIdSetStoresUnderItsOwnKey)
{
    ManagedServerIdsNotifier managed(routing());
    RuServerIdsNotifier ru(routing());
    NonForeignServerIdsNotifier nonForeign(routing());
    WhitelistServerIdsNotifier whitelist(routing());
    ProxyServerIdsNotifier proxy(routing());
    // Pairs each notifier, through the base class they share, with the repository getter that must
    // see its changes.
    const std::vector<std::pair<ServerIdSetNotifier*, std::function<QStringList()>>> sets{
        {&managed, [this] { return routing().getManagedServerIds(); }},
        {&ru, [this] { return routing().getRuServerIds(); }},
        {&nonForeign, [this] { return routing().getNonForeignServerIds(); }},
        {&whitelist, [this] { return routing().getWhitelistServerIds(); }},
        {&proxy, [this] { return routing().getProxyServerIds(); }},
    };
    for (std::size_t i = 0; i < sets.size(); ++i) {
        auto& [notifier, stored] = sets[i];
        // Each round uses its own id, managed-0 to managed-4, and leaves it stored. If two
        // notifiers shared a key, the later round would find the earlier id beside its own.
        const QString id = QStringLiteral("managed-%1").arg(i);
        runTask(notifier->add(id));
        // Adding and removing a second id shows that remove() takes out just the one it is given.
        runTask(notifier->add("managed-x"));
        runTask(notifier->remove("managed-x"));
        EXPECT_EQ(notifier->state(), QSet<QString>{id});
        EXPECT_EQ(stored(), QStringList{id}) << "only its own list holds it";
    }
}

// --- split tunnelling -----------------------------------------------------------------------

TEST_F(RoutingStateTest, SplitTunnelChangesKeepTheRestOfTheConfig)
{
    SplitTunnelNotifier split(routing());
    runTask(split.setEnabled(true));
    runTask(split.setMode(SplitTunnelMode::include));
    // The package a is given twice, yet one removePackage() must leave none of it, so only b and c
    // remain.
    runTask(split.setPackages({"a", "b", "a", "c"}));
    runTask(split.removePackage("a"));
    EXPECT_EQ(split.state(), (SplitTunnelConfig{true, SplitTunnelMode::include, {"b", "c"}}));
    // Only the packages are emptied; the enabled flag and the include mode set above must survive.
    runTask(split.clear());
    EXPECT_EQ(split.state(), (SplitTunnelConfig{true, SplitTunnelMode::include, {}}));
    EXPECT_EQ(routing().getSplitTunnel(), split.state());
}

TEST_F(RoutingStateTest, SplitTunnelReappliesAfterStoringAndAFailedReapplyKeepsTheChange)
{
    SplitTunnelNotifier split(routing());
    QList<SplitTunnelConfig> seenByHook;
    bool failHook = false;
    // The hook reads the repository when it is called, so what it records shows whether the change
    // was stored by then.
    split.setReapplyHook([&]() -> QCoro::Task<void> {
        seenByHook.append(routing().getSplitTunnel());
        // An exception thrown in the coroutine is kept in its task and thrown again where the task
        // is awaited, which is how it reaches the notifier.
        if (failHook)
            throw std::runtime_error("reconnect failed");
        co_return;
    });
    runTask(split.setEnabled(true));
    ASSERT_EQ(seenByHook.size(), 1);
    EXPECT_TRUE(seenByHook[0].enabled) << "the hook sees the stored config";

    failHook = true;
    // The caller gets the hook's error, but nothing is rolled back: the state and the store both
    // hold x afterwards.
    EXPECT_THROW(runTask(split.setPackages({"x"})), std::runtime_error);
    EXPECT_EQ(split.state().packages, QStringList{"x"});
    EXPECT_EQ(routing().getSplitTunnel().packages, QStringList{"x"});
}

TEST_F(RoutingStateTest, ADamagedStoredValueFailsOnReadUntilItIsReplaced)
{
    // Goes past the repository to the raw preference, which makes it possible to plant text that
    // does not parse.
    runTask(fixture.services().preferences().setValue(prefkeys::kSplitTunnel, QStringLiteral("{not json")));
    SplitTunnelNotifier split(routing());
    // Building the notifier on the damaged text does not throw; the error comes out when the state
    // is read.
    EXPECT_THROW(split.state(), FormatError);
    // Changing one field has to keep the others, so a config that cannot be read makes the change
    // fail too instead of being overwritten with defaults.
    EXPECT_THROW(runTask(split.setEnabled(true)), FormatError);

    runTask(fixture.services().preferences().setValue(prefkeys::kSplitTunnel, QStringLiteral(R"({"enabled":true})")));
    // The repaired text was written past the notifier as well, so it is told to read the store
    // again.
    split.rebuild();
    EXPECT_TRUE(split.state().enabled);
}

// --- Russian apps and their rules ---------------------------------------------------------------

TEST_F(RoutingStateTest, RouteTargetMakesTheRussianAppRulesFollowIt)
{
    TrojanServer server;
    server.id = "s1";
    server.address = "1.2.3.4";
    server.port = 443;
    // The reconciler works with this server list, so s1 is added before it is used as a route
    // target.
    runTask(fixture.services().serverList().add(server));
    runTask(routing().addRuApp("ru.bank"));
    // A rule of the user's own, which has to come through every change of target below untouched.
    runTask(rules.upsert({"user.app", 0, RouteTarget::block, std::nullopt}));
    RuRouteTargetNotifier target(routing(), reconciler);

    runTask(target.set("__direct__"));
    EXPECT_EQ(target.state(), "__direct__");
    // No uid was given when ru.bank was added, so its rule carries 0. It stands behind the user's
    // rule.
    EXPECT_EQ(rules.state(), (QList<AppRouteRule>{{"user.app", 0, RouteTarget::block, std::nullopt},
                                                  {"ru.bank", 0, RouteTarget::direct, std::nullopt}}));

    runTask(target.set("s1"));
    EXPECT_EQ(rules.state().last(), (AppRouteRule{"ru.bank", 0, RouteTarget::server, QStringLiteral("s1")}));

    runTask(target.set("__auto_ru__"));
    EXPECT_EQ(rules.state(), (QList<AppRouteRule>{{"user.app", 0, RouteTarget::block, std::nullopt}}))
        << "the reconcile's own rules go, the user's stay";
    EXPECT_EQ(storedRules(), rules.state());
}

TEST_F(RoutingStateTest, RecomputeFindsTheRussianAppsAmongTheInstalledOnes)
{
    // The target is set before the recompute, since it decides which rule a found app gets.
    runTask(routing().setRuRouteTarget("__direct__"));
    // Only ru.bank is both on the account's list and installed without being a browser: ru.maps is
    // not installed, com.other is not listed, and com.yandex.browser is both but is a browser.
    // That makes the count 1.
    accountRuApps(R"([{"package":"ru.bank"},{"package":"ru.maps"},{"package":"com.yandex.browser"}])");
    installed({app("ru.bank", 501), app("com.other", 502), app("com.yandex.browser", 503)});
    RuAppsBypassNotifier ruApps(routing(), billing, channel, reconciler);

    EXPECT_EQ(runTask(ruApps.recompute()), 1);
    EXPECT_EQ(ruApps.state(), QStringList{"ru.bank"});
    EXPECT_EQ(routing().getRuAppsAuto(), QStringList{"ru.bank"});
    EXPECT_EQ(rules.state(), (QList<AppRouteRule>{{"ru.bank", 501, RouteTarget::direct, std::nullopt}}))
        << "the rule carries the installed app's uid; browsers never count";
    // The request itself is checked too: system apps are left out of the question put to the
    // runner.
    EXPECT_EQ(variantToJson(runner.callsOf("getInstalledApps")[0].arguments),
              (nlohmann::ordered_json{{"includeSystem", false}}));
}

TEST_F(RoutingStateTest, RecomputeKeepsUninstalledAppsAndDropsInstalledOnesNoLongerListed)
{
    // ru.gone is not installed, so it stays although the account no longer lists it. ru.dropped is
    // installed and unlisted, so it goes. ru.kept is both and stays, and ru.new is added behind
    // them, which gives 3.
    runTask(routing().setRuAppsAuto({"ru.gone", "ru.dropped", "ru.kept"}));
    accountRuApps(R"([{"package":"ru.kept"},{"package":"ru.new"}])");
    installed({app("ru.new", 1), app("ru.dropped", 2), app("ru.kept", 3)});
    RuAppsBypassNotifier ruApps(routing(), billing, channel, reconciler);

    EXPECT_EQ(runTask(ruApps.recompute()), 3);
    EXPECT_EQ(routing().getRuAppsAuto(), (QStringList{"ru.gone", "ru.kept", "ru.new"}));
}

TEST_F(RoutingStateTest, RecomputeWithoutTheAccountListCountsNoInstalledApp)
{
    runTask(routing().setRuAppsAuto({"ru.gone", "ru.installed"}));
    runTask(routing().addRuApp("user.added"));
    // With no list from the account, no installed app can be recognised, so ru.installed drops out
    // while ru.gone stays because it is not installed.
    accountServer.on("GET", "/app/ru-apps", FakeHttpReply{.status = 500});
    installed({app("ru.installed", 1)});
    RuAppsBypassNotifier ruApps(routing(), billing, channel, reconciler);

    // The count covers both sources, ru.gone from the automatic list and user.added from the
    // user's, and the state shows them in that order.
    EXPECT_EQ(runTask(ruApps.recompute()), 2);
    EXPECT_EQ(routing().getRuAppsAuto(), QStringList{"ru.gone"});
    EXPECT_EQ(ruApps.state(), (QStringList{"ru.gone", "user.added"}));
}

TEST_F(RoutingStateTest, RecomputeChangesNothingWhenTheInstalledAppsCannotBeRead)
{
    runTask(routing().setRuAppsAuto({"ru.a"}));
    accountRuApps(R"([{"package":"ru.b"}])");
    // The account's answer is good here, so the failure can come only from the runner.
    runner.script("getInstalledApps", FakeRunnerAnswer::error("failed"));
    RuAppsBypassNotifier ruApps(routing(), billing, channel, reconciler);
    QSignalSpy changed(&ruApps, &NotifierBase::changed);

    // -1 marks a recompute that could not be done, as distinct from 0 apps found. The stored list
    // stays as it was and nothing is published.
    EXPECT_EQ(runTask(ruApps.recompute()), -1);
    EXPECT_EQ(routing().getRuAppsAuto(), QStringList{"ru.a"});
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(RoutingStateTest, AddingAndRemovingAnAppReconcilesItsRule)
{
    runTask(routing().setRuRouteTarget("__direct__"));
    RuAppsBypassNotifier ruApps(routing(), billing, channel, reconciler);
    // The uid handed over here goes into the rule, which therefore has 77 and not 0.
    runTask(ruApps.addApp("ru.taxi", 77));
    EXPECT_EQ(ruApps.state(), QStringList{"ru.taxi"});
    EXPECT_EQ(rules.state(), (QList<AppRouteRule>{{"ru.taxi", 77, RouteTarget::direct, std::nullopt}}));

    // Removing an app takes away its rule and also notes the name in a separate list of removed
    // apps.
    runTask(ruApps.removeApp("ru.taxi"));
    EXPECT_TRUE(ruApps.state().isEmpty());
    EXPECT_TRUE(rules.state().isEmpty());
    EXPECT_EQ(routing().getRuAppsRemoved(), QStringList{"ru.taxi"});

    // The spy is connected only now, so the adding and removing above do not count.
    QSignalSpy changed(&ruApps, &NotifierBase::changed);
    runTask(ruApps.addApp("", 1));
    EXPECT_EQ(changed.count(), 1) << "an empty name stores nothing but still republishes";
}

// --- boot VPN and the always-on flag ----------------------------------------------------------

TEST_F(RoutingStateTest, BootVpnIsReadFromTheRunnerAndAFailureKeepsTheLastValue)
{
    BootVpnNotifier bootVpn(channel);
    EXPECT_EQ(bootVpn.state(), std::nullopt);
    // The answers are used up one per call, in this order. The reply is two lines, the flag and
    // then the slot, so "1\nslot-a" becomes true and slot-a.
    runner.script("getBootVpn", {FakeRunnerAnswer::reply("1\nslot-a"), FakeRunnerAnswer::error("boot_vpn_failed")});
    EXPECT_EQ(runTask(bootVpn.refresh()), (BootVpnStatus{true, QStringLiteral("slot-a")}));
    EXPECT_FALSE(bootVpn.error());

    // The failure is both thrown to the caller and kept in error(), while state() still gives the
    // status from the first call.
    EXPECT_THROW(runTask(bootVpn.refresh()), PlatformException);
    EXPECT_TRUE(bootVpn.error());
    EXPECT_EQ(bootVpn.state(), (BootVpnStatus{true, QStringLiteral("slot-a")}));

    BootVpnBusyNotifier busy;
    EXPECT_FALSE(busy.state());
    busy.set(true);
    EXPECT_TRUE(busy.state());

    AlwaysOnEnabledNotifier alwaysOn;
    QSignalSpy refreshed(&alwaysOn, &NotifierBase::changed);
    alwaysOn.refresh();
    EXPECT_TRUE(alwaysOn.state());
    EXPECT_EQ(refreshed.count(), 1);
    // The two calls are the two boot VPN refreshes above.
    EXPECT_EQ(runner.callsOf("getBootVpn").size(), 2) << "always-on asks the runner nothing";
}

// The runner may answer after the notifier is gone (its container was
// destroyed while the question was out): the caller still gets the answer
// or the failure, and nothing is written into the notifier.
TEST_F(RoutingStateTest, ABootVpnAnswerThatComesAfterTheNotifierWentWritesNothing)
{
    for (FakeRunnerAnswer late : {FakeRunnerAnswer::reply("1\nslot-a"), FakeRunnerAnswer::error("boot_vpn_failed")}) {
        const bool succeeds = late.kind == FakeRunnerAnswer::Kind::value;
        SCOPED_TRACE(succeeds ? "answer" : "failure");
        // Holds the answer back long enough for the notifier to be destroyed first.
        late.delay = std::chrono::milliseconds(50);
        runner.script("getBootVpn", {late});
        auto bootVpn = std::make_unique<BootVpnNotifier>(channel);
        // Stays empty until the task ends, then tells an answer (true) from a failure (false).
        std::optional<bool> answered;
        // The lambda captures nothing and takes the task and the result as parameters. Parameters
        // live in the coroutine's frame, whereas the lambda object is a temporary that is gone
        // after this statement, long before the answer comes.
        [](QCoro::Task<BootVpnStatus> asked, std::optional<bool>& out) -> QCoro::Task<void> {
            try {
                co_await std::move(asked);
                out = true;
            } catch (const PlatformException&) {
                out = false;
            }
        }(bootVpn->refresh(), answered);
        // The task is already being awaited at this point, so the notifier goes away with its
        // question still open.
        bootVpn.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, 5000));
        // Losing the notifier must not change the outcome: a reply still ends the task normally,
        // and an error still arrives as a PlatformException.
        EXPECT_EQ(*answered, succeeds);
    }
}

} // namespace
} // namespace orbvane
