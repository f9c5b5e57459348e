/*
 * Checks that a changed preference goes through the repository into the key-value store before the
 * notifier publishes it. The tests build notifiers over the repository of one services fixture,
 * set a value and then compare the store's raw key, the notifier's state and what reached the fake
 * runner or the local account server. The work is done in coroutines, so runTask drives a task to
 * its end, while loops over processEvents wait for messages that arrive on their own.
 */
#include "channel/in_process_messenger.h"
#include "core/net/http_client.h"
#include "core/network/billing_api_service.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/vpn/vpn_platform_channel.h"
#include "features/preferences/app_locale_notifier.h"
#include "features/preferences/app_theme_mode_notifier.h"
#include "features/preferences/launch_minimized_notifier.h"
#include "features/preferences/launch_on_boot_notifier.h"
#include "features/preferences/runner_flag_notifier.h"
#include "features/preferences/show_notification_notifier.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_runner.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>

using namespace orbvane;
using orbvane::test::FakeRunner;
using orbvane::test::FakeRunnerAnswer;
using orbvane::test::runTask;

namespace {

// The messenger is declared before the runner and the channel because both are built from its
// ends; members are destroyed in reverse, so it also outlives them.
class AppPreferencesTest : public ::testing::Test {
protected:
    ~AppPreferencesTest() override { fixture.flush(); }

    RoutingRepository& routing() { return fixture.services().routing(); }
    PreferenceStore& store() { return fixture.services().preferences(); }

    test::CoreServicesFixture fixture;
    InProcessMessenger messenger;
    FakeRunner runner{messenger.platformEnd()};
    VpnPlatformChannel channel{messenger.appEnd()};
};

} // namespace

// Each switch the runner acts on is stored first, then sent to the runner,
// and only then published: while the runner has not answered, the stored
// value is already there and the shown one is still the old one.
TEST_F(AppPreferencesTest, RunnerSwitchesStoreThenTellTheRunnerThenPublish)
{
    ShowNotificationNotifier showNotification(routing(), channel);
    LaunchMinimizedNotifier launchMinimized(routing(), channel);
    LaunchOnBootNotifier launchOnBoot(routing(), channel);
    struct Case {
        RunnerFlagNotifier* notifier;
        const char* method;
        const char* key;
        bool value;
    };
    EXPECT_TRUE(showNotification.state());
    // Each case sets the opposite of what its notifier starts with: notifications go from true to
    // false, the other two from false to true. That is why !c.value below is the old state.
    for (const Case& c : {Case{&showNotification, "setShowNotification", "orbvane.app.show_notification.v1", false},
                          Case{&launchMinimized, "setLaunchMinimized", "orbvane.app.launch_minimized.v1", true},
                          Case{&launchOnBoot, "setLaunchOnBoot", "orbvane.app.launch_on_boot.v1", true}}) {
        SCOPED_TRACE(c.method);
        runner.script(c.method, FakeRunnerAnswer::reply({}));
        // The answer is scripted but held back, which stops set() between telling the runner and
        // publishing, so the state in between can be looked at.
        runner.hold(c.method);
        auto setting = c.notifier->set(c.value);
        while (runner.callsOf(c.method).isEmpty())
            QCoreApplication::processEvents();
        EXPECT_EQ(store().getBool(c.key), c.value);
        EXPECT_EQ(c.notifier->state(), !c.value);
        EXPECT_EQ(runner.callsOf(c.method).first().arguments.toMap().value("value"), c.value);

        // The release has to come before runTask, which would otherwise wait for a task that is
        // itself waiting for the held answer.
        runner.release(c.method);
        runTask(std::move(setting));
        EXPECT_EQ(c.notifier->state(), c.value);
    }
}

// A runner without the method still ends with the stored value published.
TEST_F(AppPreferencesTest, ARunnerWithoutLoginItemsStillPublishesTheStoredValue)
{
    LaunchOnBootNotifier launchOnBoot(routing(), channel);
    runTask(launchOnBoot.set(true));
    EXPECT_TRUE(launchOnBoot.state());
    EXPECT_TRUE(routing().getLaunchOnBoot());
}

TEST(RunnerFlagNotifier, AFailedStoreNeitherTellsTheRunnerNorPublishes)
{
    int told = 0;
    RunnerFlagNotifier notifier(
        false,
        [](bool) -> QCoro::Task<void> {
            // The co_return below is never reached, but it makes the lambda a coroutine. The
            // exception is therefore kept in the returned task and rethrown where that task is
            // awaited.
            throw std::runtime_error("disk full");
            co_return;
        },
        [&](bool) -> QCoro::Task<void> {
            ++told;
            co_return;
        });
    EXPECT_THROW(runTask(notifier.set(true)), std::runtime_error);
    EXPECT_EQ(told, 0);
    EXPECT_FALSE(notifier.state());
}

TEST_F(AppPreferencesTest, ThemeModeReadsUnknownOrMistypedValuesAsSystem)
{
    struct Case {
        std::function<QCoro::Task<void>(PreferenceStore&)> store;
        ThemeMode expected;
    };
    const QString key = QStringLiteral("orbvane.app.theme_mode.v1");
    for (const Case& c : {
             // The cases run in order on one store and share one key, so each write replaces the
             // last: the bool takes the place of "sepia", and the final case removes that bool.
             Case{[&](PreferenceStore& s) { return s.setString(key, "dark"); }, ThemeMode::dark},
             Case{[&](PreferenceStore& s) { return s.setString(key, "light"); }, ThemeMode::light},
             Case{[&](PreferenceStore& s) { return s.setString(key, "sepia"); }, ThemeMode::system},
             Case{[&](PreferenceStore& s) { return s.setBool(key, true); }, ThemeMode::system},
             Case{[&](PreferenceStore& s) { return s.remove(key); }, ThemeMode::system},
         }) {
        runTask(c.store(store()));
        EXPECT_EQ(AppThemeModeNotifier(routing()).state(), c.expected);
    }
}

TEST_F(AppPreferencesTest, ThemeModeStoresItsTextAndSystemRemovesTheKey)
{
    AppThemeModeNotifier themeMode(routing());
    runTask(themeMode.set(ThemeMode::dark));
    EXPECT_EQ(store().getString("orbvane.app.theme_mode.v1"), "dark");
    EXPECT_EQ(themeMode.state(), ThemeMode::dark);
    // Following the system is stored as no key at all, the same as in a store where nobody has
    // chosen yet.
    runTask(themeMode.set(ThemeMode::system));
    EXPECT_FALSE(store().contains("orbvane.app.theme_mode.v1"));
    EXPECT_EQ(themeMode.state(), ThemeMode::system);
}

namespace {

// The language notifier over a local account server that records what the
// app reports.
class AppLocaleTest : public AppPreferencesTest {
protected:
    AppLocaleTest()
    {
        // The reply is registered under this client's own id, so the id has to exist before the
        // first report is sent.
        server.on("POST", "/app/account/" + routing().getOrCreateClientId().toUtf8() + "/fs-settings",
                  test::FakeHttpReply{.body = "{}"});
    }

    QList<QByteArray> reportedBodies()
    {
        QList<QByteArray> bodies;
        for (const auto& request : server.requests())
            bodies.append(request.body);
        return bodies;
    }
    // Counts requests since the server started, not since the last call: a second report is waited
    // for with 2.
    void waitForReports(qsizetype count)
    {
        while (server.requests().size() < count)
            QCoreApplication::processEvents();
    }

    test::FakeHttpServer server;
    HttpClient http;
    BillingApiService billing{http, BillingApiOptions{QStringLiteral("http://127.0.0.1:%1").arg(server.port()),
                                                      QStringLiteral("http://127.0.0.1:1")}};
};

} // namespace

TEST_F(AppLocaleTest, AChoiceIsStoredPublishedAndReportedToTheAccountServer)
{
    AppLocaleNotifier locale(routing(), billing);
    EXPECT_EQ(locale.state(), std::nullopt);
    EXPECT_FALSE(locale.chosenThisRun());

    // The old Hebrew code "iw" becomes "he" before it is stored, published and reported.
    runTask(locale.set(QStringLiteral("iw")));
    EXPECT_TRUE(locale.chosenThisRun());
    EXPECT_EQ(routing().getAppLocale(), "he");
    EXPECT_EQ(locale.state(), "he");
    // Waiting here keeps the two reports apart, so their order in the list below is fixed.
    waitForReports(1);

    runTask(locale.set(std::nullopt));
    EXPECT_FALSE(store().contains("orbvane.app.locale.v1"));
    EXPECT_EQ(locale.state(), std::nullopt);
    waitForReports(2);
    EXPECT_EQ(reportedBodies(), (QList<QByteArray>{R"({"ui_locale":"he"})", R"({"ui_locale":""})"}));
}

TEST_F(AppLocaleTest, AFailedReportLeavesTheChoiceInPlace)
{
    // Both addresses lead to port 1 instead of the fake server, so the report fails while set()
    // still ends without throwing.
    HttpClient closedHttp;
    BillingApiService closed(
        closedHttp, BillingApiOptions{QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:1")});
    AppLocaleNotifier locale(routing(), closed);
    runTask(locale.set(QStringLiteral("de")));
    EXPECT_EQ(locale.state(), "de");
    EXPECT_EQ(routing().getAppLocale(), "de");
}

TEST_F(AppLocaleTest, TheAccountsLanguageWinsUntilTheUserChoosesDuringTheRun)
{
    runTask(routing().setAppLocale(QStringLiteral("fr")));
    AppLocaleNotifier locale(routing(), billing);
    EXPECT_EQ(locale.state(), "fr");

    runTask(locale.adoptFromServer(QStringLiteral("de")));
    EXPECT_EQ(locale.state(), "de");
    EXPECT_EQ(routing().getAppLocale(), "de");
    // An empty language from the server clears the stored one, so the state goes from "de" to
    // none.
    runTask(locale.adoptFromServer(QString()));
    EXPECT_EQ(locale.state(), std::nullopt);
    EXPECT_FALSE(store().contains("orbvane.app.locale.v1"));

    runTask(locale.set(QStringLiteral("ru")));
    // set() has marked the language as chosen in this run, so "de" is now ignored and "ru" stays.
    runTask(locale.adoptFromServer(QStringLiteral("de")));
    EXPECT_EQ(locale.state(), "ru");
    EXPECT_EQ(routing().getAppLocale(), "ru");
    // Three adoptions and one choice give one report: languages taken from the server are not sent
    // back to it.
    waitForReports(1);
    EXPECT_EQ(reportedBodies(), QList<QByteArray>{R"({"ui_locale":"ru"})"});
}

TEST_F(AppLocaleTest, AMistypedStoredLanguageReadsAsFollowingTheSystem)
{
    runTask(store().setInt("orbvane.app.locale.v1", 7));
    EXPECT_EQ(AppLocaleNotifier(routing(), billing).state(), std::nullopt);
}
