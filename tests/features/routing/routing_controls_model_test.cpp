// The routing block's logic over the app's container: the order of a
// pick's steps, what a failed pick leaves, the Russian lists' summaries and
// sheets, and the quick-settings rows.
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/models/vless_server.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/ru_apps_bypass_notifier.h"
#include "core/routing/ru_domains_notifier.h"
#include "core/routing/ru_route_target_notifier.h"
#include "core/routing/server_groups_notifier.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/vpn/server_liveness_notifier.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_owned_by_other_account.h"
#include "core/vpn/vpn_status_notifier.h"
#include "features/container/app_container.h"
#include "features/routing/quick_settings_model.h"
#include "features/routing/quick_settings_screen.h"
#include "features/routing/routing_pick_steps.h"
#include "features/routing/routing_quick_controls.h"
#include "features/routing/routing_quick_controls_model.h"
#include "features/routing/ru_apps_sheet.h"
#include "features/routing/ru_apps_sheet_model.h"
#include "features/routing/ru_list_summary.h"
#include "features/routing/ru_sites_sheet.h"
#include "features/routing/ru_sites_sheet_model.h"
#include "features/tray/quick_button_notifiers.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_runner.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"

#include <QMap>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeRunnerAnswer;
using test::runTask;
using Picker = RoutingQuickControlsModel::Picker;

// Records each step by name; a named step may fail.
class RecordingSteps : public RoutingPickSteps {
public:
    // The log is held by reference, so the caller's list has to outlive this object. The failing
    // text is matched as a prefix of the logged step, so "repair" hits "repairIfActive"; left
    // empty, no step fails. The last flag chooses which of two exceptions the failing step throws.
    explicit RecordingSteps(QStringList& log, QString failing = {}, bool otherAccount = false)
        : _log(log), _failing(std::move(failing)), _otherAccount(otherAccount)
    {
    }

    QCoro::Task<void> markAlive(QString serverId) override { return step("markAlive " + serverId); }
    QCoro::Task<void> storeDefaultServer(std::optional<QString> id) override
    {
        // A missing id is logged as "(none)", which keeps it apart from an empty id.
        return step("storeDefault " + id.value_or("(none)"));
    }
    QCoro::Task<void> storeRuTarget(QString id) override { return step("storeRuTarget " + id); }
    // Logs directly instead of going through step, so this one cannot be made to fail.
    void notifyManualServerPick() override { _log.append("notifyManualServerPick"); }
    QCoro::Task<void> repairIfActive() override { return step("repairIfActive"); }
    QCoro::Task<void> reapplyIfActive() override { return step("reapplyIfActive"); }

private:
    // The name is taken by value so that the coroutine owns it; the callers pass temporaries,
    // which a reference parameter would not keep alive past the call.
    QCoro::Task<void> step(QString name)
    {
        // Logged before the failure check, so a step that throws still appears as the last entry
        // of the log.
        _log.append(name);
        if (!_failing.isEmpty() && name.startsWith(_failing)) {
            if (_otherAccount)
                throw VpnOwnedByOtherAccount(QStringLiteral("other-slot"));
            throw AppError(QStringLiteral("tunnel did not come back"));
        }
        co_return;
    }

    QStringList& _log;
    QString _failing;
    bool _otherAccount;
};

// A complete server record whose address follows from its id: "berlin" gets "berlin.example.com".
// Only the id and the name differ in a way the tests look at.
Server storedServer(const QString& id, const QString& name)
{
    VlessServer server;
    server.id = id;
    server.name = name;
    server.address = id + QStringLiteral(".example.com");
    server.port = 443;
    server.uuid = QStringLiteral("11111111-2222-3333-4444-555555555555");
    return server;
}

// One application in the shape the runner answers with, used both as an element of the installed
// list and as the single answer of the pick from disk.
QVariantMap installedApp(const QString& packageName, const QString& appName, qint64 uid)
{
    return {{"packageName", packageName}, {"appName", appName}, {"uid", uid}};
}

// The app's real container with a scripted runner and a local HTTP server behind it. The order of
// the members matters, since they are built in the order they are declared: the server's port goes
// into the app's options, the runner attaches to the app's messenger, and the container reference
// points into the app.
class RoutingControlsTest : public ::testing::Test {
protected:
    test::FakeHttpServer accountServer;
    test::AppContainerFixture app{0, BillingApiOptions{QStringLiteral("http://127.0.0.1:%1").arg(accountServer.port()),
                                                       QStringLiteral("http://127.0.0.1:1")}};
    test::FakeRunner runner{app.messenger.platformEnd()};
    AppLocalizations en = lookupAppLocalizations(LocaleTag::parse(u"en"));
    AppContainer& container = app.container();

    RoutingControlsTest() { runner.script("appLog", FakeRunnerAnswer::reply({})); }

    // Pushes a status from the runner and lets the event loop run until the status notifier has
    // taken it over. It gives up after 1000 rounds of 5 ms, about five seconds, without failing
    // the test, so a status that never arrives shows only in the caller's own expectations.
    void reportStatus(const QString& word)
    {
        runner.pushStatus(word);
        for (int waited = 0; container.graph().vpnStatus().state() != vpnStateFromWord(word) && waited < 5000;
             waited += 5)
            QTest::qWait(5);
    }
    void installed(const QVariantList& apps) { runner.script("getInstalledApps", FakeRunnerAnswer::reply(apps)); }
    // The runner's calls in the order they came, without logging and status queries, so that tests
    // see only the calls that act on something and can compare their positions.
    QStringList methods() const
    {
        QStringList names;
        for (const MethodCall& call : runner.calls()) {
            if (call.method != QLatin1String("appLog") && call.method != QLatin1String("getStatus"))
                names.append(call.method);
        }
        return names;
    }
};

// --- the pick's steps ------------------------------------------------------------------------

TEST(RoutingPickSteps, EachPickerRunsItsStepsInOrder)
{
    // Only a real server is marked alive; groups and the other special ids go straight to storing.
    // The main picker then announces a manual pick and repairs the tunnel, while the Russian one
    // reapplies the settings and announces nothing. No choice at all in the Russian picker is
    // stored as "__direct__".
    const struct {
        bool main;
        std::optional<QString> id;
        QStringList steps;
    } cases[] = {
        {true, "berlin", {"markAlive berlin", "storeDefault berlin", "notifyManualServerPick", "repairIfActive"}},
        {true, "__group__:EU", {"storeDefault __group__:EU", "notifyManualServerPick", "repairIfActive"}},
        {true, "__direct__", {"storeDefault __direct__", "notifyManualServerPick", "repairIfActive"}},
        {true, "__auto__", {"storeDefault __auto__", "notifyManualServerPick", "repairIfActive"}},
        {false, "moscow", {"markAlive moscow", "storeRuTarget moscow", "reapplyIfActive"}},
        {false, "__auto_ru__", {"storeRuTarget __auto_ru__", "reapplyIfActive"}},
        {false, std::nullopt, {"storeRuTarget __direct__", "reapplyIfActive"}},
    };
    for (const auto& c : cases) {
        // A fresh log for each case, so that its list can be compared whole: an extra step or a
        // swapped pair fails as surely as a missing one.
        QStringList log;
        RecordingSteps steps(log);
        runTask(c.main ? applyDefaultServerPick(steps, c.id) : applyRuTargetPick(steps, c.id));
        EXPECT_EQ(log, c.steps) << c.id.value_or("(none)").toStdString();
    }
}

TEST_F(RoutingControlsTest, AFailedReconnectIsASnackAndTheChoiceStays)
{
    // The same step fails in both cases; only the type of the exception differs, and that decides
    // which message the user gets.
    const struct {
        bool otherAccount;
        QString snack;
    } cases[] = {{false, en.serversConnectFailed()}, {true, en.homeVpnBusyOtherAccount()}};
    for (const auto& c : cases) {
        QStringList log;
        RoutingQuickControlsModel model(routingQuickControlsModelDeps(container), en,
                                        std::make_unique<RecordingSteps>(log, "repair", c.otherAccount));
        // A pick reports its failure through the returned text, not by throwing, so runTask is
        // expected to come back normally here.
        EXPECT_EQ(runTask(model.pick(Picker::main, QStringLiteral("berlin"))), c.snack);
        EXPECT_EQ(log.last(), "repairIfActive") << "every step before the failure ran";
        // The store step ran before the failure, and since the repair is the last entry, nothing
        // was logged afterwards that would take the choice back.
        EXPECT_TRUE(log.contains("storeDefault berlin"));
    }
    QStringList log;
    RoutingQuickControlsModel model(routingQuickControlsModelDeps(container), en,
                                    std::make_unique<RecordingSteps>(log));
    // No returned text means there is nothing to tell the user. Closing the sheet reapplies once
    // more on its own, which is why the log below ends with the same step twice.
    EXPECT_EQ(runTask(model.pick(Picker::ru, QStringLiteral("__auto_ru__"))), std::nullopt);
    EXPECT_EQ(runTask(model.sheetClosed()), std::nullopt);
    EXPECT_EQ(log, (QStringList{"storeRuTarget __auto_ru__", "reapplyIfActive", "reapplyIfActive"}));
}

TEST_F(RoutingControlsTest, PickingRestartsARunningTunnelAndLeavesAStoppedOneAlone)
{
    runTask(container.core().serverList().add(storedServer("berlin", "berlin")));
    // Marking with true records the server as dead, which gives the pick something to clear: the
    // liveness state has to be empty afterwards.
    runTask(container.core().serverLiveness().mark(QStringLiteral("berlin"), true));
    runner.script("prepare", FakeRunnerAnswer::reply(true));
    runner.script("startVpn", FakeRunnerAnswer::reply({}));
    runner.script("stopVpn", FakeRunnerAnswer::reply({}));
    runner.script("getStatus", FakeRunnerAnswer::reply("disconnected"));
    // Built without a steps object of its own, the model works on the container and the runner, so
    // the test can look at stored values and runner calls instead of a log.
    RoutingQuickControlsModel model(routingQuickControlsModelDeps(container), en);

    EXPECT_EQ(runTask(model.pick(Picker::main, QStringLiteral("berlin"))), std::nullopt);
    EXPECT_EQ(container.graph().defaultServerId().state(), "berlin");
    EXPECT_TRUE(container.core().serverLiveness().state().isEmpty()) << "a picked server is no longer dead";
    // The choice is stored while the tunnel is down, but the tunnel is neither stopped nor started
    // for it.
    EXPECT_FALSE(methods().contains("stopVpn"));
    EXPECT_FALSE(methods().contains("startVpn"));

    // From here on the tunnel counts as running. The default server is still "berlin", so the pick
    // that follows changes no stored value and any restart comes from the pick itself.
    reportStatus(QStringLiteral("connected"));
    // Picking the selected entry again still repairs the running tunnel.
    EXPECT_EQ(runTask(model.pick(Picker::main, QStringLiteral("berlin"))), std::nullopt);
    const QStringList calls = methods();
    // Both calls must be present before their positions are compared, as indexOf gives -1 for a
    // missing one and the comparison could then hold by accident.
    ASSERT_TRUE(calls.contains("stopVpn"));
    ASSERT_TRUE(calls.contains("startVpn"));
    EXPECT_LT(calls.indexOf("stopVpn"), calls.indexOf("startVpn"));
    EXPECT_EQ(model.state().mainLabel, "berlin");
}

TEST_F(RoutingControlsTest, TheBlockIsRebuiltWhenAWatchedProviderPublishes)
{
    // The model is created once, before any of the changes. Each expectation below reads its state
    // straight after a notifier was set, with no call that refreshes it, so a notifier the model
    // did not follow would leave the old text in place.
    RoutingQuickControlsModel model(routingQuickControlsModelDeps(container), en);
    EXPECT_EQ(model.state().mainLabel, "Select country");
    EXPECT_EQ(model.state().ruLabel, "Bypass VPN");
    runTask(container.graph().defaultServerId().set(QStringLiteral("__auto__")));
    EXPECT_EQ(model.state().mainLabel, "Авто (иностранные)");
    runTask(container.graph().ruRouteTarget().set(QStringLiteral("__group__:EU")));
    EXPECT_EQ(model.state().ruLabel, "EU");
    runTask(container.graph().ruDomains().addDomain(QStringLiteral("ya.ru")));
    EXPECT_EQ(model.state().sitesSummary, "ya.ru");
    // The two pickers are set up differently: the Russian one carries an accent and has no
    // whitelist section, the main one has the section and no accent.
    EXPECT_EQ(model.state().ru.accent, 0xFF4F8DF7u);
    EXPECT_FALSE(model.state().main.accent);
    EXPECT_TRUE(model.state().main.showWhitelistSection);
    EXPECT_FALSE(model.state().ru.showWhitelistSection);
}

// --- summaries ---------------------------------------------------------------------------------

TEST(RuListSummary, FirstEntryThenTheCountOfTheOthers)
{
    const AppLocalizations en = lookupAppLocalizations(LocaleTag::parse(u"en"));
    const QList<InstalledApp> apps{{"ru.bank", "Bank", 1}, {"ru.maps", "Maps", 2}};
    // The first chosen package gives the name and the others only a count, so three packages end
    // in "+2". The order is that of the choice, not of the installed list: "ru.taxi" stays first
    // in the fourth case. A package that is not installed appears under its package name, and so
    // does every package while the installed list is absent.
    const struct {
        QStringList packages;
        std::optional<QList<InstalledApp>> installed;
        QString summary;
    } cases[] = {
        {{}, apps, "Not selected"},
        {{"ru.maps"}, apps, "Maps"},
        {{"ru.bank", "ru.maps", "ru.taxi"}, apps, "Bank +2"},
        {{"ru.taxi", "ru.bank"}, apps, "ru.taxi +1"},
        {{"ru.bank"}, std::nullopt, "ru.bank"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ruAppsSummary(c.packages, c.installed, en), c.summary) << c.packages.join(',').toStdString();
    EXPECT_EQ(ruSitesSummary({}, en), "Not set");
    EXPECT_EQ(ruSitesSummary({"ya.ru"}, en), "ya.ru");
    // Sites follow the same rule without any name lookup: three domains show the first one and
    // "+2".
    EXPECT_EQ(ruSitesSummary({"ya.ru", "vk.com", "ok.ru"}, en), "ya.ru +2");
}

TEST_F(RoutingControlsTest, TheAppsSummaryNamesAppsByTheSectionsOwnList)
{
    installed({installedApp("ru.bank", "Bank", 10)});
    runTask(container.graph().ruAppsBypass().addApp(QStringLiteral("ru.bank"), 10));
    // This one is missing from the installed list on purpose. It still counts, which gives the
    // "+1" both before and after the list arrives.
    runTask(container.graph().ruAppsBypass().addApp(QStringLiteral("ru.gone"), 11));
    RoutingQuickControlsModel model(routingQuickControlsModelDeps(container), en);
    EXPECT_EQ(model.state().appsSummary, "ru.bank +1") << "while the list loads, the package name";
    // Waiting for the list is what turns the package name into the app's name; the summary updates
    // itself once the list is there.
    runTask(model.installedApps().future());
    EXPECT_EQ(model.state().appsSummary, "Bank +1");
}

// --- the Russian sites sheet ----------------------------------------------------------------------

TEST(RuSitesDomain, OnlyLatinDomainsAreTakenTrimmedAndLowerCased)
{
    // Surrounding spaces are cut and capitals lowered before the check. Hyphens, underscores and
    // digits pass, while a scheme, a path, an inner space or letters outside the Latin alphabet
    // refuse the whole input rather than being stripped from it. Blank input gives no domain
    // either.
    const struct {
        QString input;
        std::optional<QString> domain;
    } cases[] = {
        {" Example.COM ", "example.com"},
        {"sub-domain_1.ya.ru", "sub-domain_1.ya.ru"},
        {"пример.рф", std::nullopt},
        {"https://a.b", std::nullopt},
        {"a.b/x", std::nullopt},
        {"a b", std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RuSitesSheetModel::domainFromInput(c.input), c.domain) << c.input.toStdString();
}

TEST_F(RoutingControlsTest, AddingADomainStoresItOrKeepsTheRefusedText)
{
    RuSitesSheetModel model(ruSitesSheetModelDeps(container), en);
    EXPECT_FALSE(model.state().addEnabled);
    model.setField(QStringLiteral("   "));
    EXPECT_FALSE(model.state().addEnabled) << "only spaces";
    // Adding a blank field is a silent no-op: no message comes back, just as after a success, so
    // the empty list has to be checked as well.
    EXPECT_EQ(runTask(model.add()), std::nullopt);
    EXPECT_TRUE(container.graph().ruDomains().state().isEmpty());

    for (const QString& refused :
         {QStringLiteral("пример.рф"), QStringLiteral("https://a.b"), QStringLiteral("a.b/x")}) {
        model.setField(refused);
        // The button looks only at whether there is text besides spaces. Whether that text is a
        // domain is decided when it is added, so a refused entry still enables the button.
        EXPECT_TRUE(model.state().addEnabled);
        EXPECT_EQ(runTask(model.add()), en.routingInvalidDomain()) << refused.toStdString();
        // The refused text stays in the field, so the user can correct it instead of typing it
        // again.
        EXPECT_EQ(model.state().field, refused);
        // Asked of the repository and not of the model, so this covers what is stored and not just
        // what is displayed.
        EXPECT_TRUE(app.services().routing().getRuDomainsAdded().isEmpty()) << "nothing stored";
    }

    model.setField(QStringLiteral(" Example.COM "));
    // After three refusals the same model accepts a valid entry: the field empties, which disables
    // the button again, and the normalised form is both stored and listed.
    EXPECT_EQ(runTask(model.add()), std::nullopt);
    EXPECT_EQ(model.state().field, "");
    EXPECT_FALSE(model.state().addEnabled);
    EXPECT_EQ(app.services().routing().getRuDomainsAdded(), QStringList{"example.com"});
    EXPECT_EQ(model.state().rows, QStringList{"example.com"});
}

TEST_F(RoutingControlsTest, TheSitesListSaysWhetherItIsEmptyOrTheSearchFoundNothing)
{
    RuSitesSheetModel model(ruSitesSheetModelDeps(container), en);
    EXPECT_EQ(model.state().emptyText, "List is empty");
    // These domains come in as the server's list, not as the user's additions, and are shown in
    // the order given.
    runTask(container.graph().ruDomains().setServerList({"ya.ru", "vk.com"}));
    EXPECT_EQ(model.state().rows, (QStringList{"ya.ru", "vk.com"}));
    // The search ignores case: "VK" finds "vk.com".
    model.setSearch(QStringLiteral("VK"));
    EXPECT_EQ(model.state().rows, QStringList{"vk.com"});
    model.setSearch(QStringLiteral("zzz"));
    EXPECT_EQ(model.state().emptyText, "Nothing found");
    // The search has to be cleared before the removal is checked, as "zzz" would hide the
    // remaining row too. The removed domain is one from the server's list, so removal is not
    // limited to the user's own entries.
    model.setSearch(QString());
    runTask(model.remove(QStringLiteral("ya.ru")));
    EXPECT_EQ(model.state().rows, QStringList{"vk.com"});
    runTask(model.setWholeZones(true));
    EXPECT_TRUE(model.state().wholeZones);
}

// --- the Russian apps sheet ----------------------------------------------------------------------

TEST_F(RoutingControlsTest, AnAppPickedFromDiskTwiceIsListedOnceAndAddedBothTimes)
{
    // Given in the order Zed, Bank, so that the sorted result further down cannot be mistaken for
    // the order of the answer.
    installed({installedApp("com.zed", "Zed", 1), installedApp("ru.bank", "Bank", 2)});
    runner.script("pickAppFromDisk", FakeRunnerAnswer::reply(installedApp("ru.taxi", "Taxi", 3)));
    const auto list = makeRuAppsInstalledList(container.graph().vpnChannel());
    // The list is handed over by reference and declared before the model, so it is destroyed after
    // it.
    RuAppsSheetModel model(ruAppsSheetModelDeps(container), *list, en);
    // Nothing has run the event loop since the list was made, so its answer is still outstanding
    // and the sheet shows it as loading.
    EXPECT_EQ(model.state().list, RuAppsSheetView::List::loading);
    runTask(list->future());
    runTask(model.pickFromDisk());
    // Removing the app between the two picks is what makes the second one observable: if it did
    // not add the app again, the app would be missing from the stored list and its row unchecked.
    runTask(container.graph().ruAppsBypass().removeApp(QStringLiteral("ru.taxi")));
    runTask(model.pickFromDisk());

    QStringList names;
    // A star marks a checked row, so that order and check marks are compared in one list.
    for (const RuAppRow& row : model.state().rows)
        names.append(row.app.appName + (row.checked ? "*" : ""));
    EXPECT_EQ(names, (QStringList{"Taxi*", "Bank", "Zed"})) << "picked first, then the installed ones by name";
    EXPECT_EQ(app.services().routing().getRuAppsAdded(), QStringList{"ru.taxi"});

    // "RU.B" occurs in "ru.bank" but not in the name "Bank", so the single hit can come only from
    // the package name, with case ignored.
    model.setSearch(QStringLiteral("RU.B"));
    ASSERT_EQ(model.state().rows.size(), 1) << "the package name is searched too";
    model.setSearch(QStringLiteral("nothing"));
    EXPECT_EQ(model.state().emptyText, "Nothing found");
}

TEST_F(RoutingControlsTest, TheExplanationFollowsTheRuTargetAndAFailedListSaysSo)
{
    runner.script("getInstalledApps", FakeRunnerAnswer::error("BROKEN", "no list"));
    const auto list = makeRuAppsInstalledList(container.graph().vpnChannel());
    RuAppsSheetModel model(ruAppsSheetModelDeps(container), *list, en);
    // With no target chosen the text describes direct access; once a server id is stored as the
    // target, the same model switches to the other text.
    EXPECT_EQ(model.state().explanation, en.routingRuAppsDirect());
    runTask(container.graph().ruRouteTarget().set(QStringLiteral("moscow")));
    EXPECT_EQ(model.state().explanation, en.routingRuAppsFollowsServer());
    // Waiting on the list rethrows its failure. The wait is also what brings the failed answer in,
    // so the state is checked only after it.
    EXPECT_THROW(runTask(list->future()), std::exception);
    EXPECT_EQ(model.state().list, RuAppsSheetView::List::failed);
    EXPECT_EQ(model.state().errorText, "Failed to get the list");
}

TEST_F(RoutingControlsTest, RecomputeSaysWhatItFoundAndKeepsTheUsersRemovals)
{
    // The account server names only "ru.bank" as Russian. Of the two installed apps this matches
    // one, which is the count expected from the analysis.
    accountServer.on("GET", "/app/ru-apps", test::FakeHttpReply{.body = R"([{"package":"ru.bank"}])"});
    installed({installedApp("ru.bank", "Bank", 7), installedApp("com.zed", "Zed", 8)});
    const auto list = makeRuAppsInstalledList(container.graph().vpnChannel());
    RuAppsSheetModel model(ruAppsSheetModelDeps(container), *list, en);
    runTask(list->future());

    auto outcome = runTask(model.recompute());
    // The outcome may be empty, so it is asserted before it is dereferenced.
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->found, 1);
    EXPECT_EQ(outcome->snack, "Russian apps found: 1");
    EXPECT_FALSE(model.state().busy);
    // The size is asserted before the rows are indexed. The detected app comes first and is
    // already checked, without the user touching it.
    ASSERT_EQ(model.state().rows.size(), 2);
    EXPECT_TRUE(model.state().rows[0].checked);

    // The flag is the row's present state and not the wanted one: passing true for a checked row
    // unchecks it.
    runTask(model.toggle(model.state().rows[0].app, true));
    EXPECT_FALSE(model.state().rows[0].checked);
    // The second run gets the same answers and so detects the same app, but the user's removal
    // outranks the detection.
    runTask(model.recompute());
    EXPECT_FALSE(model.state().rows[0].checked) << "an unchecked detected app stays unchecked";

    // Scripting the method anew makes the next listing fail. The count of -1 sets a failed
    // analysis apart from one that found nothing, which would be 0.
    runner.script("getInstalledApps", FakeRunnerAnswer::error("BROKEN", "no list"));
    outcome = runTask(model.recompute());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->found, -1);
    EXPECT_EQ(outcome->snack, "Failed to analyze apps");
}

// --- quick settings --------------------------------------------------------------------------------

TEST_F(RoutingControlsTest, QuickSettingsRowsComeInTheirOrder)
{
    QuickSettingsModel model(quickSettingsModelDeps(container), en);
    using K = QuickSettingsRow::Kind;
    QList<K> kinds;
    QStringList titles;
    for (const QuickSettingsRow& row : model.state().rows) {
        kinds.append(row.kind);
        // The routing block, the file server row and the dividers have no title of their own, so
        // the thirteen rows yield seven titles.
        if (!row.title.isEmpty())
            titles.append(row.title);
    }
    EXPECT_EQ(kinds, (QList<K>{K::routing, K::divider, K::fileServer, K::divider, K::buttonSwitch, K::buttonSwitch,
                               K::buttonSwitch, K::buttonSwitch, K::buttonSwitch, K::divider, K::ignoreRules,
                               K::divider, K::resetSync}));
    EXPECT_EQ(titles, (QStringList{"Screenshot button", "Photo / scan button", "«Clipboard to #notes» button",
                                   "Voice recorder button", "Text note button", "Ignore rules", "Reset sync"}));
    EXPECT_EQ(model.state().title, "Quick settings");
}

TEST_F(RoutingControlsTest, ASwitchFlippedTwicePushesTheOverlayTwice)
{
    runner.script("setScreenshotOverlay", FakeRunnerAnswer::reply({}));
    QuickSettingsModel model(quickSettingsModelDeps(container), en);
    // Reads the row from the model's current state on each call, so the expectations after a flip
    // do not look at an older copy. If there were no such row, a default one would come back.
    auto screenshotRow = [&model] {
        for (const QuickSettingsRow& row : model.state().rows) {
            if (row.button == QuickButtonNotifier::Kind::screenshot)
                return row;
        }
        return QuickSettingsRow{};
    };
    // The starting value is read and not assumed, so the test holds whichever way the switch is
    // set by default.
    const bool before = screenshotRow().checked;
    runTask(model.setButton(QuickButtonNotifier::Kind::screenshot, !before));
    EXPECT_EQ(screenshotRow().checked, !before);
    runTask(model.setButton(QuickButtonNotifier::Kind::screenshot, before));
    EXPECT_EQ(screenshotRow().checked, before);
    // The second flip returns to the original value and is still sent to the runner; a comparison
    // with the starting value must not swallow it.
    EXPECT_EQ(runner.callsOf("setScreenshotOverlay").size(), 2);
}

TEST_F(RoutingControlsTest, EachSwitchRowFlipsItsOwnButtonAndNoOther)
{
    QuickSettingsModel model(quickSettingsModelDeps(container), en);
    // Collects the check marks of all switch rows by their button. Rows without a button are left
    // out.
    auto shown = [&model] {
        QMap<QuickButtonNotifier::Kind, bool> checked;
        for (const QuickSettingsRow& row : model.state().rows) {
            if (row.button)
                checked.insert(*row.button, row.checked);
        }
        return checked;
    };
    for (const QuickButtonNotifier::Kind kind : QuickSettingsModel::switchKinds()) {
        const std::string name = QuickButtonNotifier::nameOf(kind).toStdString();
        runner.script(QuickButtonNotifier::methodOf(kind), FakeRunnerAnswer::reply({}));
        // The expected map is the current one with a single entry turned over. Comparing the whole
        // map afterwards catches a neighbour that moved along. Flips are not undone, so each round
        // starts from the state the earlier ones left.
        QMap<QuickButtonNotifier::Kind, bool> expected = shown();
        expected[kind] = !expected.value(kind);
        runTask(model.setButton(kind, expected.value(kind)));
        EXPECT_EQ(shown(), expected) << name;
        // The row and the notifier behind it are checked separately, as a row could show the new
        // value without the button itself having changed.
        EXPECT_EQ(container.quickButtons().quickButton(kind).state(), expected.value(kind)) << name;
        // The runner keeps its calls for the whole test, so a count of one also shows that no
        // other switch, earlier in the loop, used this button's method.
        EXPECT_EQ(runner.callsOf(QuickButtonNotifier::methodOf(kind)).size(), 1) << name;
    }
}

} // namespace
} // namespace orbvane
