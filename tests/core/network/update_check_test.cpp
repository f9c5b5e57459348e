// The update check: version order, reading a manifest, the choice between
// the stable and the beta release, the check against the runner's version,
// and the three-hourly re-check. A loopback HTTP server serves the
// manifests.
#include "channel/in_process_messenger.h"
#include "core/net/http_client.h"
#include "core/network/update_check_notifier.h"
#include "core/network/update_recheck_service.h"
#include "core/network/update_service.h"
#include "core/network/version_order.h"
#include "core/storage/routing_repository.h"
#include "core/util/clock.h"
#include "core/util/format_error.h"
#include "core/util/manual_timer_source.h"
#include "core/vpn/vpn_platform_channel.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_runner.h"
#include "tests/support/run_task.h"
#include "tests/support/scoped_env.h"

#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeHttpReply;
using test::runTask;

// The rows pin numeric order piece by piece: "1.2.10" beats "1.2.9" because 10 > 9, though text
// order would say the opposite. A missing piece counts as zero, so "1.2" and "1.2.0" are equal
// both ways round. The number after "+" takes part (5 > 4), while "-beta" does not lift a version
// above its plain form. Outer blanks are dropped, but a leading "v" is not, so "v2.0" is not newer
// than "1.0". An empty or blank version on either side gives false.
TEST(IsNewerVersion, ComparesPiecesAsNumbers)
{
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    for (const Case& c : {
             Case{"1.2.10", "1.2.9", true},
             Case{"1.3", "1.2.9", true},
             Case{"1.2", "1.2.0", false},
             Case{"1.2.0", "1.2", false},
             Case{"1.2.3+5", "1.2.3+4", true},
             Case{"1.2.3-beta", "1.2.3", false},
             Case{"v2.0", "1.0", false},
             Case{"1.2.9", "1.2.10", false},
             Case{" 2.0 ", "1.9", true},
             Case{"", "1.0", false},
             Case{"1.0", "  ", false},
             Case{"1.0", "1.0", false},
         }) {
        EXPECT_EQ(isNewerVersion(QString::fromUtf8(c.candidate), QString::fromUtf8(c.current)), c.newer)
            << c.candidate << " vs " << c.current;
    }
}

TEST(UpdateInfo, ReadsTheManifestFields)
{
    // The fraction of versionCode is cut off, not rounded: 12.9 reads as 12.
    const auto full = UpdateInfo::fromJson(nlohmann::json::parse(
        R"({"versionCode": 12.9, "versionName": "1.2.10", "url": "https://x/p.pkg", "size": 1000, "sha256": "ab"})"));
    EXPECT_EQ(full, (UpdateInfo{.versionCode = 12,
                                .versionName = "1.2.10",
                                .url = "https://x/p.pkg",
                                .size = 1000,
                                .sha256 = QString("ab")}));

    // A null versionCode counts as absent, not as a wrong type, so nothing is thrown. The absent
    // name becomes empty text and the absent url falls back to the default download address.
    const auto empty = UpdateInfo::fromJson(nlohmann::json::parse(R"({"versionCode": null})"));
    EXPECT_EQ(empty.versionName, "");
    EXPECT_EQ(empty.url, UpdateInfo::defaultDownloadUrl());
    EXPECT_TRUE(empty.url.endsWith("/halvoraconnect.apk"));
    EXPECT_FALSE(empty.beta);

    // Values of the wrong type, a top level that is not an object, and numbers outside a signed
    // 64-bit integer must all throw. 9223372036854775808 is 2^63, one past the largest value, and
    // -1e19 lies below the smallest, about -9.22e18. The range has to be tested before converting,
    // since casting an out-of-range double to an integer is undefined in C++.
    for (const char* bad :
         {R"({"versionCode": "12"})", R"({"versionName": 1})", R"({"size": true})", R"([{"versionName": "9.9"}])",
          R"("1.2.10")", R"({"size": 1e300})", R"({"versionCode": -1e19})", R"({"versionCode": 9223372036854775808})",
          R"({"size": 18446744073709551615})"}) {
        EXPECT_THROW(UpdateInfo::fromJson(nlohmann::json::parse(bad)), FormatError) << bad;
    }
}

TEST(UpdateService, ManifestAddresses)
{
    // The file name decides the rewrite: both "version-connect-" and a bare "version-" turn into
    // "version-vpn-", and the rest of the address stays.
    EXPECT_EQ(UpdateService::vpnEditionManifest("https://h/dl/version-connect-macos.json"),
              "https://h/dl/version-vpn-macos.json");
    EXPECT_EQ(UpdateService::vpnEditionManifest("https://h/version-macos.json"), "https://h/version-vpn-macos.json");
    // A file name without "version-" has nothing to replace and comes back unchanged.
    EXPECT_EQ(UpdateService::vpnEditionManifest("https://h/m.json"), "https://h/m.json");
    EXPECT_EQ(UpdateService::vpnEditionManifest("https://h/version-vpn-macos.json"), "https://h/version-vpn-macos.json")
        << "rewritten once only";
    // The prefix goes in front of the last path segment, or in front of the whole text when there
    // is no slash.
    EXPECT_EQ(UpdateService::betaVariant("https://h/dl/version-vpn-macos.json"),
              "https://h/dl/beta-version-vpn-macos.json");
    EXPECT_EQ(UpdateService::betaVariant("m.json"), "beta-m.json");

    // Without options the service uses its built-in base, and the vpn rewrite and the beta prefix
    // apply to that as well.
    HttpClient http;
    const UpdateService service(http);
    EXPECT_TRUE(service.manifestUrl(false).startsWith("https://"));
    EXPECT_TRUE(service.manifestUrl(false).endsWith("/version-vpn-macos.json"));
    EXPECT_TRUE(service.manifestUrl(true).endsWith("/beta-version-vpn-macos.json"));
}

TEST(UpdateServiceOptions, EnvironmentSetsTheBaseAndTheLocalSwitch)
{
    {
        test::ScopedEnv env;
        env.set("ORBVANE_UPDATE_MANIFEST", "http://127.0.0.1:8000/version-connect-macos.json");
        env.set("ORBVANE_UPDATE_ALLOW_LOCAL_HTTP", "1");
        const auto options = UpdateServiceOptions::fromEnvironment();
        EXPECT_EQ(options.manifestBase, "http://127.0.0.1:8000/version-connect-macos.json");
        EXPECT_TRUE(options.allowLoopbackHttp);
    }
    // The inner block has already ended the first ScopedEnv, so the two never change the
    // environment at the same time.
    test::ScopedEnv env;
    env.unset("ORBVANE_UPDATE_MANIFEST");
    // "1" above turns the switch on, but "yes" does not, so a loosely worded value leaves plain
    // http off.
    env.set("ORBVANE_UPDATE_ALLOW_LOCAL_HTTP", "yes");
    const auto options = UpdateServiceOptions::fromEnvironment();
    EXPECT_EQ(options.manifestBase, UpdateServiceOptions::defaultManifestBase());
    EXPECT_FALSE(options.allowLoopbackHttp);
}

// The name goes into the JSON unescaped, so it must hold no quotes or backslashes. versionCode is
// 10 in each manifest built here, which leaves the name as the sole difference a version choice
// can rest on.
QByteArray manifest(const char* versionName)
{
    return QByteArray(R"({"versionCode": 10, "versionName": ")") + versionName + R"(", "size": 5})";
}

// The service is given a "version-connect" base while the replies are registered under the
// "version-vpn" names, so each successful fetch also proves that the address was rewritten.
class UpdateServiceTest : public ::testing::Test {
protected:
    test::FakeHttpServer server;
    HttpClient http;

    // Returns a fresh service by value. Used as runTask(service().fetchLatest(...)), the temporary
    // lives until the end of the full expression, so it outlasts the coroutine that runs on it.
    UpdateService service(bool allowLoopbackHttp = true)
    {
        return UpdateService(http, {.manifestBase = server.url("/dl/version-connect-macos.json").toString(),
                                    .timeout = std::chrono::milliseconds(3000),
                                    .allowLoopbackHttp = allowLoopbackHttp});
    }
    // Tests call this repeatedly for one path and rely on the newest reply taking the place of the
    // earlier one.
    void stable(FakeHttpReply reply) { server.on("GET", "/dl/version-vpn-macos.json", std::move(reply)); }
    void beta(FakeHttpReply reply) { server.on("GET", "/dl/beta-version-vpn-macos.json", std::move(reply)); }
};

TEST_F(UpdateServiceTest, ChoosesBetweenStableAndBeta)
{
    struct Case {
        const char* name;
        std::optional<const char*> stable; // none: 404
        std::optional<const char*> beta;
        bool betaChannel;
        std::optional<const char*> expectedName;
        bool expectedBeta;
    };
    // The beta has to be strictly newer to win: with 1.4.0 on both sides the stable one is taken.
    // The beta mark means that a beta beat a stable release, so a beta found alone is offered as
    // 1.5.0 with the mark off. On the stable channel a newer beta changes nothing.
    for (const Case& c : {
             Case{"stable only", "1.4.0", std::nullopt, true, "1.4.0", false},
             Case{"beta only stays unmarked", std::nullopt, "1.5.0", true, "1.5.0", false},
             Case{"beta newer", "1.4.0", "1.5.0", true, "1.5.0", true},
             Case{"beta not newer", "1.4.0", "1.4.0", true, "1.4.0", false},
             Case{"beta older", "1.4.0", "1.3.9", true, "1.4.0", false},
             Case{"neither", std::nullopt, std::nullopt, true, std::nullopt, false},
             Case{"stable channel ignores beta", "1.4.0", "1.5.0", false, "1.4.0", false},
         }) {
        // A 404 makes that side absent without failing the whole fetch, so the other side can
        // still be chosen.
        stable(c.stable ? FakeHttpReply{.body = manifest(*c.stable)} : FakeHttpReply{.status = 404});
        beta(c.beta ? FakeHttpReply{.body = manifest(*c.beta)} : FakeHttpReply{.status = 404});
        const auto info = runTask(service().fetchLatest(c.betaChannel));
        ASSERT_EQ(info.has_value(), c.expectedName.has_value()) << c.name;
        if (info) {
            EXPECT_EQ(info->versionName, QString::fromUtf8(*c.expectedName)) << c.name;
            EXPECT_EQ(info->beta, c.expectedBeta) << c.name;
        }
    }
}

TEST_F(UpdateServiceTest, ReadsStableBeforeBeta)
{
    stable({.body = manifest("1.0")});
    beta({.body = manifest("1.1")});
    runTask(service().fetchLatest(true));
    const auto requests = server.requests();
    // Stops here on a wrong count, because the next lines index both requests. The order shows
    // that the beta is asked for after the stable manifest.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].target, "/dl/version-vpn-macos.json");
    EXPECT_EQ(requests[1].target, "/dl/beta-version-vpn-macos.json");
}

TEST_F(UpdateServiceTest, AnythingButAManifestObjectWith200ReadsAsNone)
{
    struct Case {
        const char* name;
        FakeHttpReply reply;
    };
    // Replies without a status are ordinary 200 answers, so those rows fail on their content
    // alone. Status 201 with a valid manifest is still refused, and closing after 5 bytes leaves
    // the body incomplete. A wrongly typed versionCode makes fromJson throw, yet the caller sees
    // an empty result and no exception.
    for (const Case& c : {
             Case{"204", {.status = 204}},
             Case{"201 with a manifest", {.status = 201, .body = manifest("9.0")}},
             Case{"a list", {.body = "[" + manifest("9.0") + "]"}},
             Case{"a text versionCode", {.body = R"({"versionCode": "90", "versionName": "9.0"})"}},
             Case{"not JSON", {.body = "<html>"}},
             Case{"cut short", {.body = manifest("9.0"), .closeAfterBytes = 5}},
         }) {
        stable(c.reply);
        EXPECT_FALSE(runTask(service().fetchLatest(false))) << c.name;
    }
}

TEST_F(UpdateServiceTest, SlowManifestGivesUpAtTheLimit)
{
    // The reply comes after 5000 ms and the limit below is 300 ms, so the fetch has to end by its
    // own timeout, which also reads as no manifest.
    stable({.body = manifest("9.0"), .delay = std::chrono::milliseconds(5000)});
    UpdateService hurried(http, {.manifestBase = server.url("/dl/version-connect-macos.json").toString(),
                                 .timeout = std::chrono::milliseconds(300),
                                 .allowLoopbackHttp = true});
    EXPECT_FALSE(runTask(hurried.fetchLatest(false)));
}

TEST_F(UpdateServiceTest, PlainHttpOnlyToLoopbackAndOnlyWhenAllowed)
{
    stable({.body = manifest("9.0")});
    // The refusal comes before any connection: the reply is ready on the server, yet its request
    // list stays empty. The same address works once loopback http is allowed.
    EXPECT_FALSE(runTask(service(false).fetchLatest(false)));
    EXPECT_TRUE(server.requests().isEmpty()) << "nothing is sent over plain http";
    EXPECT_TRUE(runTask(service(true).fetchLatest(false)));

    // The permission covers loopback hosts, not whatever is asked of a service whose base is
    // local. fetchOne takes a full address, so the host of that address has to be judged.
    UpdateService elsewhere(
        http, {.manifestBase = "http://localhost:1/version-connect-macos.json", .allowLoopbackHttp = true});
    EXPECT_FALSE(runTask(elsewhere.fetchOne("http://example.org/version-vpn-macos.json")));
}

// --- the check against the running version ------------------------------------------------

class UpdateCheckNotifierTest : public UpdateServiceTest {
protected:
    // Members are built in this order and destroyed in reverse. The notifier holds on to the
    // service, the routing settings and the channel, so it must stay last. The runner and the
    // channel sit on opposite ends of one messenger.
    test::CoreServicesFixture fixture;
    InProcessMessenger messenger;
    test::FakeRunner runner{messenger.platformEnd()};
    VpnPlatformChannel channel{messenger.appEnd()};
    UpdateService updates = service();
    UpdateCheckNotifier notifier{updates, fixture.services().routing(), channel};

    // Scripts the runner's answer to "appVersion". Its versionCode stays at 3, below the 10 in the
    // manifests, so a check that compared codes would always find an update.
    void runningVersion(const char* name)
    {
        runner.script("appVersion",
                      test::FakeRunnerAnswer::reply(QVariantMap{{"versionName", name}, {"versionCode", qint64(3)}}));
    }
};

TEST_F(UpdateCheckNotifierTest, OffersOnlyANewerVersion)
{
    stable({.body = manifest("1.2.10")});
    beta({.body = manifest("1.3.0")});
    runningVersion("1.2.9");
    int changes = 0;
    // Counts state changes: one refresh must report exactly one, with no extra report for an
    // intermediate state.
    QObject::connect(&notifier, &NotifierBase::changed, [&] { ++changes; });
    const UpdateCheck check = runTask(notifier.refresh());
    EXPECT_TRUE(check.hasUpdate);
    // The beta setting has not been turned on yet, so the newer 1.3.0 is passed over.
    EXPECT_EQ(check.info->versionName, "1.2.10");
    EXPECT_EQ(notifier.state(), check);
    EXPECT_EQ(changes, 1);

    // The same notifier picks up the new setting at its next refresh, without being rebuilt.
    runTask(fixture.services().routing().setBetaChannel(true));
    EXPECT_EQ(runTask(notifier.refresh()).info->versionName, "1.3.0");
    EXPECT_TRUE(notifier.state().info->beta);

    // Running 1.3.0 equals the best offer. The manifest's code 10 is still above the runner's 3,
    // so this result shows that names decide.
    runningVersion("1.3.0");
    EXPECT_EQ(runTask(notifier.refresh()), UpdateCheck::noUpdate());
}

TEST_F(UpdateCheckNotifierTest, RunnerWithoutVersionMeansNoUpdate)
{
    // No "appVersion" answer is scripted. Even a high 9.9.9 must not be offered when there is no
    // running version to compare it with.
    stable({.body = manifest("9.9.9")});
    EXPECT_EQ(runTask(notifier.refresh()), UpdateCheck::noUpdate());
}

// --- the re-check -----------------------------------------------------------------------

TEST(UpdateRecheckService, EveryThreeHoursAndNeverOverlapping)
{
    ManualClock clock;
    ManualTimerSource timers(clock);
    int checks = 0;
    bool holdCheck = false;
    // The closure refers to the locals above, so they are declared before the service and outlive
    // it.
    UpdateRecheckService service(timers, [&]() -> QCoro::Task<void> {
        ++checks;
        // Holds the check open on a real 50 ms Qt timer. Moving the manual clock cannot finish it,
        // so the test decides when the check overlaps the next tick.
        if (holdCheck) {
            QTimer release;
            release.setSingleShot(true);
            release.start(50);
            co_await release;
        }
    });
    service.start();
    service.start();
    EXPECT_EQ(timers.pendingDelays(), std::vector<qint64>{UpdateRecheckService::kIntervalMs}) << "one timer";
    // Starting runs no check by itself. The first one comes at the full interval, not a
    // millisecond earlier.
    timers.advance(UpdateRecheckService::kIntervalMs - 1);
    EXPECT_EQ(checks, 0);
    timers.advance(1);
    EXPECT_EQ(checks, 1);

    holdCheck = true;
    timers.advance(UpdateRecheckService::kIntervalMs);
    EXPECT_EQ(checks, 2);
    EXPECT_TRUE(service.running());
    timers.advance(UpdateRecheckService::kIntervalMs); // the check still runs: dropped
    EXPECT_EQ(checks, 2);
    // The real timer needs the event loop to fire, and advancing the manual timers does not run
    // it.
    while (service.running())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // A dropped tick must not end the schedule: the next interval after the held check runs as
    // usual.
    timers.advance(UpdateRecheckService::kIntervalMs);
    EXPECT_EQ(checks, 3);

    service.stop();
    holdCheck = false;
    timers.advance(UpdateRecheckService::kIntervalMs * 2);
    EXPECT_EQ(checks, 3);
}

TEST(UpdateRecheckService, FailedCheckIsIgnored)
{
    ManualClock clock;
    ManualTimerSource timers(clock);
    // The co_return is never reached but makes the lambda a coroutine. Without it the exception
    // would leave the call itself instead of being stored in the task and rethrown on await.
    UpdateRecheckService service(timers, []() -> QCoro::Task<void> {
        throw FormatError("manifest broken");
        co_return;
    });
    EXPECT_NO_THROW(runTask(service.tick()));
    // The running flag has to be cleared on failure too, or later ticks would be dropped as
    // overlapping.
    EXPECT_FALSE(service.running());
}

} // namespace
} // namespace orbvane
