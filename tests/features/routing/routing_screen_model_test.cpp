// The per-app routing page's logic over the app's container and a scripted
// runner: the order and filter of the list, the drop-down values, what a
// choice stores and re-applies, and the list request racing the eye.
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/models/app_route_rule.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/routing_rules_notifier.h"
#include "core/vpn/server_config_parser.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_status_notifier.h"
#include "features/container/app_container.h"
#include "features/routing/routing_screen.h"
#include "features/routing/routing_screen_model.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/features/routing/routing_test_apps.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"

#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::appsAnswer;
using test::FakeRunnerAnswer;
using test::runTask;
using namespace std::chrono_literals;

// Runs the model without widgets. Servers and rules go through the container's own notifiers, and
// only the runner is scripted. A test sets these up, calls open() and reads the model's state.
class RoutingScreenModelTest : public ::testing::Test {
protected:
    test::AppContainerFixture app;
    // The runner attaches to the app's messenger, so it has to be declared after app: members are
    // initialised in the order of their declaration.
    test::FakeRunner runner{app.messenger.platformEnd()};
    AppLocalizations en = lookupAppLocalizations(LocaleTag::parse(u"en"));
    AppContainer& container = app.container();
    // Declared last and so destroyed first, while the container it works on is still alive.
    std::unique_ptr<RoutingScreenModel> model;

    // One scripted answer serves repeated calls: a test that reopens the page scripts it once.
    void answerApps(const QList<InstalledApp>& apps) { runner.script("getInstalledApps", appsAnswer(apps)); }
    void addServer(const QString& id, const QString& name)
    {
        // Both %1 places take the id, and the name goes after the #, from where the parser reads
        // the name that the drop-down shows.
        const QString link = QStringLiteral("vless://u-%1@%1.example.com:443?security=tls#%2").arg(id, name);
        // The parsed server is copied with the given id, so that rules and values such as "srv:s1"
        // can refer to it.
        runTask(container.core().serverList().add(copyServerWith(parseServerConfig(link), id, std::nullopt)));
    }
    // The uid is fixed at 1 whatever the runner lists for the app, since rows find their rule by
    // package name. Without a server id, a server rule reads as the main route.
    void rule(const QString& packageName, RouteTarget target, std::optional<QString> serverId = std::nullopt)
    {
        runTask(container.graph().routingRules().upsert(
            AppRouteRule{.packageName = packageName, .uid = 1, .target = target, .serverId = std::move(serverId)}));
    }
    // The page opens and its list arrives.
    const RoutingScreenView& open()
    {
        // On a second open() the new model is built before the assignment destroys the old one. A
        // view taken from the earlier call must not be used after that.
        model = std::make_unique<RoutingScreenModel>(routingScreenModelDeps(container), en);
        runTask(model->open());
        return model->state();
    }
    QStringList shownPackages() const
    {
        QStringList names;
        for (const RoutingAppRow& row : model->state().rows)
            names.append(row.packageName);
        return names;
    }
    // The result is a reference, so a missing row has nothing to return; the exception fails the
    // test instead.
    const RoutingAppRow& row(const QString& packageName) const
    {
        for (const RoutingAppRow& candidate : model->state().rows)
            if (candidate.packageName == packageName)
                return candidate;
        throw std::runtime_error("no such row");
    }
    // A connected tunnel that a re-apply restarts.
    void connectTunnel() { test::connectScriptedTunnel(container, runner); }
    // One flag for each request, in the order the requests were made, which need not be the order
    // of the answers.
    QList<bool> systemFlagsAsked() const
    {
        QList<bool> flags;
        for (const MethodCall& call : runner.callsOf("getInstalledApps"))
            flags.append(call.arguments.toMap().value("includeSystem").toBool());
        return flags;
    }
};

TEST_F(RoutingScreenModelTest, DirectAndBlockRulesComeFirstThenEveryPartByLowerCasedName)
{
    addServer("s1", "Frankfurt");
    // The names mix cases on purpose. Compared as written, "Yak" would come before "calm" and
    // "Zulu" before "beta", because capitals sort first. Lower-cased, the ruled part is calm, yak
    // and the rest alpha, beta, mid, zulu.
    answerApps({{"org.beta", "beta", 11},
                {"org.zulu", "Zulu", 12},
                {"org.alpha", "Alpha", 13},
                {"org.served", "Mid", 14},
                {"org.blocked", "Yak", 15},
                {"org.direct", "calm", 16}});
    rule("org.blocked", RouteTarget::block);
    rule("org.served", RouteTarget::server, "s1");
    rule("org.direct", RouteTarget::direct);
    const RoutingScreenView& view = open();
    EXPECT_EQ(view.body, RoutingScreenView::Body::list);
    // The server rule does not lift its app: it sorts among the others.
    EXPECT_EQ(shownPackages(),
              (QStringList{"org.direct", "org.blocked", "org.alpha", "org.beta", "org.served", "org.zulu"}));
    EXPECT_EQ(row("org.blocked").value, "block");
    EXPECT_EQ(row("org.served").value, "srv:s1");
    EXPECT_EQ(row("org.alpha").value, "default");
    EXPECT_EQ(row("org.alpha").subtitle, "org.alpha • UID 13");
    // Three fixed choices come first, then one for each server, whose value is "srv:" followed by
    // its id.
    const QList<RoutingChoice> expected{
        {"default", "Main"}, {"direct", "Direct"}, {"block", "Block"}, {"srv:s1", "Frankfurt"}};
    EXPECT_EQ(row("org.alpha").items, expected);
}

TEST_F(RoutingScreenModelTest, TheQueryMatchesTheLowerCasedNameOrPackageName)
{
    answerApps(test::deskApps());
    struct Case {
        const char* query;
        QStringList shown;
    };
    // The query is lower-cased as well, or "ZEAL" would find nothing. The last case, "a", finds
    // gimp-2.10 through "Image" in its name, though the package name has no such letter.
    const QList<Case> cases{
        {"", {"anki", "gimp-2.10", "zeal"}},
        {"ZEAL", {"zeal"}},
        // Only the package name holds it.
        {"2.10", {"gimp-2.10"}},
        // Only the application's name holds it.
        {"manipulation", {"gimp-2.10"}},
        {"a", {"anki", "gimp-2.10", "zeal"}},
    };
    open();
    for (const Case& c : cases) {
        // The filter works at once on the list already loaded, so there is nothing to wait for
        // between cases.
        model->setQuery(QString::fromUtf8(c.query));
        EXPECT_EQ(model->state().body, RoutingScreenView::Body::list) << c.query;
        EXPECT_EQ(shownPackages(), c.shown) << c.query;
    }
    model->setQuery("nothing-like-it");
    EXPECT_EQ(model->state().body, RoutingScreenView::Body::empty);
    EXPECT_EQ(model->state().text, "Nothing found");
    EXPECT_TRUE(model->state().rows.isEmpty());
}

TEST_F(RoutingScreenModelTest, ARuleForADeletedServerSelectsNothing)
{
    addServer("s1", "Frankfurt");
    addServer("s2", "Tallinn");
    answerApps(test::deskApps());
    rule("zeal", RouteTarget::server, "s2");
    rule("anki", RouteTarget::server);
    rule("gimp-2.10", RouteTarget::useDefault);
    open();
    EXPECT_EQ(row("zeal").value, "srv:s2");
    // The server is removed while the page is open, and the model's state follows without a new
    // open().
    runTask(container.core().serverList().remove("s2"));
    // No value is not the same as "default": the rule still names s2, and showing the main route
    // would misstate what is stored.
    EXPECT_EQ(row("zeal").value, std::nullopt);
    // The three fixed choices and s1 remain.
    EXPECT_EQ(row("zeal").items.size(), 4);
    // A server rule without an id and a use-default rule read as the main route.
    EXPECT_EQ(row("anki").value, "default");
    EXPECT_EQ(row("gimp-2.10").value, "default");
}

TEST_F(RoutingScreenModelTest, EveryChoiceWritesThenReappliesARunningTunnelEvenTheSelectedOne)
{
    addServer("s1", "Frankfurt");
    answerApps(test::deskApps());
    open();
    // Only a running tunnel is restarted, so it has to be connected before the first choice for
    // the counts below to mean anything.
    connectTunnel();
    // Each re-apply stops the tunnel once, so the number of "stopVpn" calls is the number of
    // restarts.
    const auto restarts = [this] { return runner.callsOf("stopVpn").size(); };

    runTask(model->choose("zeal", 4101, QStringLiteral("block")));
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(row("zeal").value, "block");
    // The value already selected writes and re-applies again.
    runTask(model->choose("zeal", 4101, QStringLiteral("block")));
    EXPECT_EQ(restarts(), 2);
    // Two writes for one package leave one rule: the second replaces the first. Its uid is the one
    // given to choose().
    EXPECT_EQ(container.graph().routingRules().state(),
              (QList<AppRouteRule>{{.packageName = "zeal", .uid = 4101, .target = RouteTarget::block}}));

    runTask(model->choose("zeal", 4101, QStringLiteral("srv:s1")));
    EXPECT_EQ(container.graph().routingRules().state(),
              (QList<AppRouteRule>{
                  {.packageName = "zeal", .uid = 4101, .target = RouteTarget::server, .serverId = QString("s1")}}));
    runTask(model->choose("anki", 4102, QStringLiteral("direct")));
    // Choosing "default" removes the rule instead of storing one, so only anki's is left.
    runTask(model->choose("zeal", 4101, QStringLiteral("default")));
    EXPECT_EQ(container.graph().routingRules().state(),
              (QList<AppRouteRule>{{.packageName = "anki", .uid = 4102, .target = RouteTarget::direct}}));
    // Five choices so far, five restarts: block twice, then srv:s1, direct and default.
    EXPECT_EQ(restarts(), 5);
    // No value (nothing picked) does nothing.
    runTask(model->choose("anki", 4102, std::nullopt));
    EXPECT_EQ(restarts(), 5);
}

TEST_F(RoutingScreenModelTest, TheEyeWhileLoadingAsksAgainAndTheOlderAnswerIsDropped)
{
    const QList<InstalledApp> userApps{{"zeal", "Zeal", 1}};
    const QList<InstalledApp> withSystem{{"zeal", "Zeal", 1}, {"systemd", "systemd", 2}};
    // The first answer (without system apps) comes after the second.
    runner.script("getInstalledApps", QList<FakeRunnerAnswer>{appsAnswer(userApps, 300ms), appsAnswer(withSystem)});
    model = std::make_unique<RoutingScreenModel>(routingScreenModelDeps(container), en);
    // The task runs up to its first wait as soon as it is called, so the loading state can be read
    // before anything is awaited.
    QCoro::Task<void> first = model->open();
    EXPECT_EQ(model->state().body, RoutingScreenView::Body::loading);
    EXPECT_EQ(model->state().text, "Analyzing installed apps…");
    QCoro::Task<void> second = model->toggleIncludeSystem();
    EXPECT_TRUE(model->state().includeSystem);
    // The second request is answered at once, while the first still has its 300 ms to wait.
    runTask(std::move(second));
    EXPECT_EQ(shownPackages(), (QStringList{"systemd", "zeal"}));
    // Waiting for the older request makes sure its answer has really arrived; had it been applied,
    // "systemd" would vanish from the list.
    runTask(std::move(first));
    EXPECT_EQ(shownPackages(), (QStringList{"systemd", "zeal"}));
    EXPECT_EQ(systemFlagsAsked(), (QList<bool>{false, true}));
}

TEST_F(RoutingScreenModelTest, TheQueryAndTheEyeOutliveThePage)
{
    answerApps(test::deskApps());
    open();
    model->setQuery("an");
    runTask(model->toggleIncludeSystem());
    // Destroying the model stands for leaving the page. The query and the flag have to come back
    // from the container, which both models share.
    model.reset();

    open();
    EXPECT_EQ(model->state().query, "an");
    EXPECT_TRUE(model->state().includeSystem);
    // "an" is in "anki" and in "Manipulation", but not in "zeal".
    EXPECT_EQ(shownPackages(), (QStringList{"anki", "gimp-2.10"}));
    // The first open, the eye, and the second open, which starts with the kept flag.
    EXPECT_EQ(systemFlagsAsked(), (QList<bool>{false, true, true}));
}

TEST_F(RoutingScreenModelTest, AFailureShowsItsTextAndAMissingHandlerNothingFound)
{
    runner.script("getInstalledApps", FakeRunnerAnswer::error("no_proc", "<b>cannot read</b>"));
    open();
    EXPECT_EQ(model->state().body, RoutingScreenView::Body::error);
    // The code and the message are put into the text unchanged, markup included.
    EXPECT_EQ(model->state().text, "Failed to load: PlatformException(no_proc, <b>cannot read</b>)");

    // A runner without this method counts as one with no apps, so the page is empty and not in
    // error.
    runner.script("getInstalledApps", FakeRunnerAnswer::missing());
    open();
    EXPECT_EQ(model->state().body, RoutingScreenView::Body::empty);
    EXPECT_EQ(model->state().text, "Nothing found");
}

} // namespace
} // namespace orbvane
