// The app's wrappers of "orbvane/vpn" against a scripted runner: what each
// gives for an answer, for the runner's error, for a missing handler and for
// a reply of the wrong kind.
#include "channel/in_process_messenger.h"
#include "channel/platform_exception.h"
#include "core/util/json_variant.h"
#include "core/vpn/platform_reply_error.h"
#include "core/vpn/vpn_helper_missing.h"
#include "core/vpn/vpn_platform_channel.h"
#include "tests/support/fake_runner.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <functional>

namespace orbvane {
namespace {

using Json = nlohmann::ordered_json;
using test::FakeRunner;
using test::FakeRunnerAnswer;
using test::runTask;

// The toJson overloads bring each wrapper's result type to one Json type, so a single table can
// hold the expected values of all of them. RESULT picks the overload by the static type of what
// the task gives. A wrapper with a new result type needs an overload here or a toJson() member on
// that type.
Json toJson(bool value)
{
    return value;
}
Json toJson(const QString& value)
{
    return value.toStdString();
}
// An absent value becomes JSON null, which is what nullptr stands for in the expected columns. It
// stays distinct from an empty text, so a wrapper that gave "" instead of nothing would fail its
// row.
Json toJson(const std::optional<QString>& value)
{
    return value ? toJson(*value) : Json();
}
Json toJson(const QStringList& values)
{
    // Starting from Json::array() matters for an empty list: a default Json is null and would not
    // equal the Json::array() expected in the table.
    auto list = Json::array();
    for (const auto& value : values)
        list.push_back(value.toStdString());
    return list;
}
// The enumerator's number is the index into its names, so the list from enumNames must follow the
// order of the enumerators. The argument also selects which enum's names are looked up.
Json toJson(VpnState state)
{
    return enumNames(state).at(int(state)).toStdString();
}
Json toJson(const QMap<QString, QString>& map)
{
    // An explicit object, so that an empty map compares equal to Json::object() and not to null.
    // QMap iterates in key order, which fixes the order in which the keys are inserted.
    auto object = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object[it.key().toStdString()] = it.value().toStdString();
    return object;
}
Json toJson(const QList<InstalledApp>& apps)
{
    auto list = Json::array();
    for (const auto& app : apps)
        list.push_back(app.toJson());
    return list;
}
// The optional itself has no toJson() member, so the constrained template below cannot take it.
// Null stands for "no app".
Json toJson(const std::optional<InstalledApp>& app)
{
    return app ? app->toJson() : Json();
}
// Catches result types that bring their own toJson() member, such as what getBootVpn() gives. The
// constraint removes the template for types without that member, which leaves strings, lists, maps
// and optionals to the overloads above.
template <typename Record>
requires requires(const Record& r)
{
    r.toJson();
}
Json toJson(const Record& record)
{
    return record.toJson();
}

using Call = std::function<QCoro::Task<Json>(VpnPlatformChannel&)>;

// A wrapper's call with its result as JSON (null for none).
#define RESULT(expr)                                                                                                   \
    [](VpnPlatformChannel& c) -> QCoro::Task<Json> {                                                                   \
        auto task = c.expr;                                                                                            \
        co_return toJson(co_await std::move(task));                                                                    \
    }
// For wrappers that give no value: there is nothing to hand to toJson, so null means "finished
// without throwing". That is why nullptr in a DONE row says the failure was swallowed or the reply
// was not looked at. The lambda captures nothing and takes the channel by reference, so the
// channel has to live until the task is done.
#define DONE(expr)                                                                                                     \
    [](VpnPlatformChannel& c) -> QCoro::Task<Json> {                                                                   \
        auto task = c.expr;                                                                                            \
        co_await std::move(task);                                                                                      \
        co_return Json();                                                                                              \
    }

// Puts the wrappers on one end of an in-process messenger and the scripted runner on the other, so
// a call goes through both ends without a real platform. GoogleTest builds a new fixture for each
// test, so scripts and recorded calls do not carry over from one test to the next.
class VpnPlatformChannelTest : public ::testing::Test {
protected:
    // Runs the call to its end and lets whatever it throws pass through. Tests that expect a plain
    // value use this, so an exception fails them instead of turning into text.
    Json run(const Call& call)
    {
        auto task = call(channel);
        return runTask(std::move(task));
    }

    // What the call gives, or the name of what it throws.
    Json outcome(const Call& call)
    {
        // Turning exceptions into text lets a row state "throws" and "gives a default" in the same
        // kind of column. An exception that matches none of the three handlers leaves this
        // function and fails the test.
        try {
            return run(call);
        } catch (const MissingPluginException&) {
            // These texts must stay equal to kMissing, kPlatform and kWrongKind below, since the
            // rows compare against those constants.
            return "throws MissingPluginException";
        } catch (const PlatformException&) {
            return "throws PlatformException";
        } catch (const PlatformReplyError&) {
            return "throws PlatformReplyError";
        }
    }

    // Declared first because the runner and the channel are built from its two ends. Members are
    // destroyed in reverse order, so the messenger also outlives both.
    InProcessMessenger messenger;
    FakeRunner runner{messenger.platformEnd()};
    VpnPlatformChannel channel{messenger.appEnd()};
};

// --- failure policy of every wrapper -------------------------------------------

const Json kMissing = "throws MissingPluginException";
const Json kPlatform = "throws PlatformException";
const Json kWrongKind = "throws PlatformReplyError";

// One wrapper and what it should give in three situations, each written as outcome() reports it: a
// value, null, or one of the "throws" texts.
struct PolicyRow {
    // This can differ from the wrapper's own name: oemInfo() sends "getOemInfo" and
    // returnToPreviousApp() sends "moveTaskToBack". The runner is scripted by this name, so it has
    // to match what goes over the channel.
    const char* method; // as sent
    Call call;
    Json onMissing;
    Json onPlatformError;
    // The runner answers 42 where the wrapper reads another kind.
    Json onWrongKind;
};

// Two tests use this table: one checks its outcomes, the other takes just the method names from it
// to script the runner.
const std::vector<PolicyRow>& policyRows()
{
    // The columns are independent of each other. stopVpn throws for a missing handler and for an
    // error but gives null for 42, as it reads no reply. getStatus turns a missing handler into
    // "disconnected" yet lets the runner's error through. getNetworkKey swallows both of those but
    // throws for 42. isUserStopped gives false in all three. Keys in the expected objects follow
    // the order of the record's JSON, because ordered_json also compares key order.
    static const std::vector<PolicyRow> rows{
        // tunnel and helper
        {"prepare", RESULT(prepare()), kMissing, kPlatform, kWrongKind},
        {"startVpn", DONE(startVpn({})), kMissing, kPlatform, nullptr},
        {"stopVpn", DONE(stopVpn()), kMissing, kPlatform, nullptr},
        {"getStatus", RESULT(getStatus()), "disconnected", kPlatform, kWrongKind},
        {"getBootVpn", RESULT(getBootVpn()), {{"enabled", false}, {"ownerSlot", nullptr}}, kPlatform, kWrongKind},
        {"setBootVpn", DONE(setBootVpn(true)), kMissing, kPlatform, nullptr},
        {"getLogs", RESULT(getLogs()), Json::array(), kPlatform, kWrongKind},
        {"clearLogs", DONE(clearLogs()), nullptr, kPlatform, nullptr},
        {"isUserStopped", RESULT(isUserStopped()), false, false, false},
        {"getNetworkKey", RESULT(getNetworkKey()), nullptr, nullptr, kWrongKind},
        {"appLog", DONE(appLog("t", "m")), nullptr, nullptr, nullptr},
        // own servers
        {"startSelfServer", DONE(startSelfServer("{}", 443)), kMissing, kPlatform, nullptr},
        {"startSelfServerWg", DONE(startSelfServerWg("{}", 51820, "", "", false)), kMissing, kPlatform, nullptr},
        {"stopSelfServer", DONE(stopSelfServer()), nullptr, kPlatform, nullptr},
        {"stopSelfServerWg", DONE(stopSelfServerWg()), nullptr, kPlatform, nullptr},
        {"selfServerStatus", RESULT(selfServerStatus()), "stopped", "stopped", kWrongKind},
        {"selfServerWgStatus", RESULT(selfServerWgStatus()), "stopped", "stopped", kWrongKind},
        {"selfServerGenKeys", RESULT(selfServerGenKeys()), Json::object(), Json::object(), kWrongKind},
        {"selfServerWgGenKeys", RESULT(selfServerWgGenKeys()), Json::object(), Json::object(), kWrongKind},
        // overlays, tray mirror and window
        {"setFloatingOverlay", DONE(setFloatingOverlay(true)), nullptr, kPlatform, nullptr},
        {"setFolderLauncherOverlay", DONE(setFolderLauncherOverlay(true)), nullptr, kPlatform, nullptr},
        {"setScreenshotOverlay", DONE(setScreenshotOverlay(true)), nullptr, kPlatform, nullptr},
        {"setPhotoOverlay", DONE(setPhotoOverlay(true)), nullptr, kPlatform, nullptr},
        {"setNotesOverlay", DONE(setNotesOverlay(true)), nullptr, kPlatform, nullptr},
        {"setVoiceOverlay", DONE(setVoiceOverlay(true)), nullptr, kPlatform, nullptr},
        {"setTextNoteOverlay", DONE(setTextNoteOverlay(true)), nullptr, kPlatform, nullptr},
        {"refreshRemoteFloatingOverlay", DONE(refreshRemoteFloatingOverlay()), nullptr, kPlatform, nullptr},
        {"setTallowickTray", DONE(setTallowickTray(true, {}, 1)), nullptr, kPlatform, nullptr},
        {"setVoiceRecording", DONE(setVoiceRecording("c1", true)), nullptr, kPlatform, nullptr},
        {"moveToBackground", DONE(moveToBackground()), nullptr, kPlatform, nullptr},
        {"moveTaskToBack", DONE(returnToPreviousApp()), nullptr, nullptr, nullptr},
        {"showToast", DONE(showNativeToast("hi")), nullptr, nullptr, nullptr},
        {"notifySystemMessage", DONE(notifySystemMessage("hi")), nullptr, nullptr, nullptr},
        // system queries and settings
        {"getSystemUserName", RESULT(getSystemUserName()), nullptr, nullptr, nullptr},
        {"deviceFingerprint", RESULT(deviceFingerprint()), nullptr, nullptr, kWrongKind},
        {"appVersion",
         RESULT(appVersion()),
         {{"code", 0}, {"name", ""}},
         {{"code", 0}, {"name", ""}},
         {{"code", 0}, {"name", ""}}},
        {"getOemInfo",
         RESULT(oemInfo()),
         {{"aggressive", false}, {"isMiui", false}, {"manufacturer", ""}},
         {{"aggressive", false}, {"isMiui", false}, {"manufacturer", ""}},
         {{"aggressive", false}, {"isMiui", false}, {"manufacturer", ""}}},
        {"isTv", RESULT(isTv()), false, false, kWrongKind},
        {"isIgnoringBatteryOptimizations", RESULT(isIgnoringBatteryOptimizations()), true, true, true},
        {"requestIgnoreBatteryOptimizations", DONE(requestIgnoreBatteryOptimizations()), nullptr, nullptr, nullptr},
        {"openDevSettings", DONE(openDevSettings()), nullptr, nullptr, nullptr},
        {"openAppDetailsSettings", DONE(openAppDetailsSettings()), nullptr, nullptr, nullptr},
        {"openAutostartSettings", DONE(openAutostartSettings()), nullptr, nullptr, nullptr},
        {"stopMockLocation", DONE(stopMockLocation()), nullptr, nullptr, nullptr},
        {"isMockRunning", RESULT(isMockRunning()), false, false, false},
        {"isMockLocationAvailable", RESULT(isMockLocationAvailable()), false, false, false},
        {"startMockLocation", RESULT(startMockLocation(55.7, 37.6, "Moscow")), false, false, false},
        {"setShowNotification", DONE(setShowNotification(true)), nullptr, nullptr, nullptr},
        {"setLaunchOnBoot", DONE(setLaunchOnBoot(true)), nullptr, nullptr, nullptr},
        {"setLaunchMinimized", DONE(setLaunchMinimized(true)), nullptr, nullptr, nullptr},
        {"scheduleAutoUpdate", DONE(scheduleAutoUpdate(true)), nullptr, nullptr, nullptr},
        {"setBetaChannel", DONE(setBetaChannel(true)), nullptr, nullptr, nullptr},
        {"downloadAndInstall", RESULT(downloadAndInstall("u", "1.0", 10)), "error", "error", "error"},
        {"getUpdateState",
         RESULT(getUpdateState()),
         {{"pct", 0}, {"status", "idle"}},
         {{"pct", 0}, {"status", "idle"}},
         {{"pct", 0}, {"status", "idle"}}},
        {"openDownloadedInstaller", RESULT(openDownloadedInstaller()), false, false, false},
        {"getInstalledApps", RESULT(getInstalledApps(false)), Json::array(), kPlatform, kWrongKind},
        {"pickAppFromDisk", RESULT(pickAppFromDisk()), nullptr, kPlatform, kWrongKind},
        {"getAppIcon", RESULT(getAppIcon("com.x")), nullptr, kPlatform, kWrongKind},
        {"consumePendingSharedItems",
         RESULT(consumePendingSharedItems()),
         {{"chooseFolder", false}, {"files", Json::array()}, {"text", ""}},
         {{"chooseFolder", false}, {"files", Json::array()}, {"text", ""}},
         kWrongKind},
        {"consumeOverlayOpenedApp", RESULT(consumeOverlayOpenedApp()), false, false, kWrongKind},
        {"consumePendingOverlayAction", RESULT(consumePendingOverlayAction()), nullptr, nullptr, kWrongKind},
    };
    return rows;
}

TEST_F(VpnPlatformChannelTest, EachWrapperTurnsOnlyItsOwnFailuresIntoItsDefault)
{
    // All rows share one runner, and scripts from earlier rows may still be in place. The
    // missing-handler check therefore relies on no earlier row having scripted the same method, so
    // a method should have one row.
    for (const auto& row : policyRows()) {
        const QString method = QString::fromLatin1(row.method);
        SCOPED_TRACE(row.method);
        // Unscripted: the runner has no handler.
        EXPECT_EQ(outcome(row.call), row.onMissing) << "missing handler";
        // "boom" is an arbitrary code that should get the general treatment. A code with a meaning
        // of its own, such as prepare's "no_helper_bundle", is tested separately.
        runner.script(method, FakeRunnerAnswer::error("boom", "it failed"));
        EXPECT_EQ(outcome(row.call), row.onPlatformError) << "the runner's error";
        // A bare number suits none of the wrappers in the table that read a reply. Some throw,
        // others fall back to their default, and those without a result ignore it.
        runner.script(method, FakeRunnerAnswer::reply(42));
        EXPECT_EQ(outcome(row.call), row.onWrongKind) << "a reply of the wrong kind";
        // Guards against a wrong name in the table. The scripts would then never reach the
        // wrapper, and a row with the same outcome in all three columns, such as isUserStopped,
        // would still pass the checks above.
        EXPECT_FALSE(runner.callsOf(method).isEmpty()) << "the method name sent";
    }
}

// Without a helper and a bundle to install it from, the user did not say
// no: the app hears that something is missing.
TEST_F(VpnPlatformChannelTest, PrepareWithoutAHelperBundleIsAMissingHelperNotARefusal)
{
    // The table shows that prepare passes an ordinary error on as PlatformException; this error
    // has to come out as VpnHelperMissing instead.
    runner.script(QStringLiteral("prepare"), FakeRunnerAnswer::error("no_helper_bundle", "no helper bundle"));
    EXPECT_THROW(runTask(channel.prepare()), VpnHelperMissing);
    // A refusal is an answer, not a failure: false comes back as a value and nothing is thrown.
    runner.script(QStringLiteral("prepare"), FakeRunnerAnswer::reply(false));
    EXPECT_FALSE(runTask(channel.prepare()));
}

// Null is not treated as a wrong kind here. getStatus throws for 42 but reads null as
// "disconnected", and prepare, which throws in all three columns of the table, reads null as
// false.
TEST_F(VpnPlatformChannelTest, NullRepliesReadAsEachWrappersDefault)
{
    const std::vector<std::pair<Call, Json>> rows{
        {RESULT(prepare()), false},
        {RESULT(getStatus()), "disconnected"},
        {RESULT(getLogs()), Json::array()},
        {RESULT(selfServerStatus()), "stopped"},
        {RESULT(selfServerGenKeys()), Json::object()},
        {RESULT(isIgnoringBatteryOptimizations()), true},
        {RESULT(downloadAndInstall("u", "1", 1)), "error"},
        {RESULT(getInstalledApps(true)), Json::array()},
        {RESULT(getNetworkKey()), nullptr},
    };
    for (const auto& [call, expected] : rows) {
        // A Call does not reveal which method it sends, so every method in the table is scripted
        // to reply null before each call. A method used in these rows must therefore also have a
        // row in policyRows().
        for (const auto& row : policyRows())
            runner.script(QString::fromLatin1(row.method), FakeRunnerAnswer::reply(QVariant()));
        EXPECT_EQ(run(call), expected);
    }
}

// --- answers --------------------------------------------------------------------

TEST_F(VpnPlatformChannelTest, BootVpnTextGivesTheFlagAndTheOwner)
{
    // The text before the line break is the flag and the text after it the owner. "1\n" and "1"
    // both give no owner rather than an empty one. "0\nslot-b" keeps the owner although the flag
    // is off, so the two parts are read independently.
    const std::vector<std::pair<QVariant, Json>> forms{
        {QStringLiteral("1\nslot-a"), {{"enabled", true}, {"ownerSlot", "slot-a"}}},
        {QStringLiteral("1\n"), {{"enabled", true}, {"ownerSlot", nullptr}}},
        {QStringLiteral("1"), {{"enabled", true}, {"ownerSlot", nullptr}}},
        {QStringLiteral("0\nslot-b"), {{"enabled", false}, {"ownerSlot", "slot-b"}}},
        {QVariant(), {{"enabled", false}, {"ownerSlot", nullptr}}},
    };
    for (const auto& [reply, expected] : forms) {
        runner.script(QStringLiteral("getBootVpn"), FakeRunnerAnswer::reply(reply));
        EXPECT_EQ(runTask(channel.getBootVpn()).toJson(), expected) << reply.toString().toStdString();
    }
}

TEST_F(VpnPlatformChannelTest, StatusWordsMapExactlyAndAnythingElseIsDisconnected)
{
    // Matching is case-sensitive, so "CONNECTED" counts as unknown. "stopped" is a word of the
    // own-server status, not of this one. Only unknown text falls back like this: a reply that is
    // not text, such as 42, throws PlatformReplyError according to the table.
    const std::vector<std::pair<QString, VpnState>> words{
        {"connecting", VpnState::connecting},  {"connected", VpnState::connected},
        {"paused", VpnState::paused},          {"error", VpnState::error},
        {"CONNECTED", VpnState::disconnected}, {"stopped", VpnState::disconnected},
        {"", VpnState::disconnected},
    };
    for (const auto& [word, state] : words) {
        runner.script(QStringLiteral("getStatus"), FakeRunnerAnswer::reply(word));
        EXPECT_EQ(runTask(channel.getStatus()), state) << word.toStdString();
    }
}

TEST_F(VpnPlatformChannelTest, StartSendsEveryFieldOfTheRequest)
{
    // Without a script the runner has no handler and startVpn would throw MissingPluginException
    // before the arguments could be checked.
    runner.script(QStringLiteral("startVpn"), FakeRunnerAnswer::reply(QVariant()));
    // Designated initializers must follow the order in which the struct declares its fields, so
    // reordering the fields breaks this call at compile time.
    runTask(channel.startVpn({.config = "{}",
                              .splitMode = "exclude",
                              .splitPackages = {"a.b"},
                              .dnsServers = {"1.1.1.1", "8.8.8.8"},
                              .engine = "singbox",
                              .ownerSlot = "slot-1",
                              .homeLanProbe = "10.0.0.2:22"}));
    // ASSERT rather than EXPECT: the next check indexes the first call, so the test has to stop if
    // nothing was recorded.
    ASSERT_EQ(runner.calls().size(), 1);
    // The whole object is compared, so an extra or dropped key fails too. Keys are listed
    // alphabetically because ordered_json takes their order into account. The parentheses keep the
    // commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(variantToJson(runner.calls()[0].arguments), (Json{{"config", "{}"},
                                                                {"dnsServers", {"1.1.1.1", "8.8.8.8"}},
                                                                {"engine", "singbox"},
                                                                {"homeLanProbe", "10.0.0.2:22"},
                                                                {"ownerSlot", "slot-1"},
                                                                {"splitMode", "exclude"},
                                                                {"splitPackages", {"a.b"}}}));
}

TEST_F(VpnPlatformChannelTest, OptionalArgumentsAreSentOnlyWhenGiven)
{
    // Nothing is scripted in this test. These wrappers turn a missing handler into a default, and
    // the runner records the call with its arguments all the same.
    runTask(channel.downloadAndInstall("https://x/p.pkg", "2.0", 100));
    runTask(channel.downloadAndInstall("https://x/p.pkg", "2.0", 100, QStringLiteral("abc")));
    runTask(channel.setTallowickTray(true, {QVariantMap{{"id", "s1"}}}, 2));
    runTask(channel.setTallowickTray(false, {}, 1, QStringLiteral("connected")));
    runTask(channel.setScreenshotOverlay(true));

    const auto downloads = runner.callsOf("downloadAndInstall");
    // Comparing the full object proves that "sha" is absent when it is not passed, not merely
    // empty.
    EXPECT_EQ(variantToJson(downloads[0].arguments),
              (Json{{"size", 100}, {"url", "https://x/p.pkg"}, {"version", "2.0"}}));
    // value() gives its second argument when the key is absent, so a hash that was not sent shows
    // up here as a mismatch instead of an exception.
    EXPECT_EQ(variantToJson(downloads[1].arguments).value("sha", ""), "abc");
    const auto trays = runner.callsOf("setTallowickTray");
    // No "vpnStatus" key is expected, since the first tray call passed none. Json::array keeps the
    // single slot inside a list.
    EXPECT_EQ(variantToJson(trays[0].arguments),
              (Json{{"accounts", 2}, {"enabled", true}, {"slots", Json::array({{{"id", "s1"}}})}}));
    EXPECT_EQ(variantToJson(trays[1].arguments).value("vpnStatus", ""), "connected");
    // Not every omitted argument is left out of the message: this overlay was given just the flag,
    // yet the hint, the targets and an account count of 1 are sent with their defaults.
    EXPECT_EQ(variantToJson(runner.callsOf("setScreenshotOverlay")[0].arguments),
              (Json{{"accounts", 1}, {"enabled", true}, {"hint", ""}, {"targets", Json::array()}}));
}

TEST_F(VpnPlatformChannelTest, RepliesAreReadIntoTheirRecords)
{
    // The version code arrives as a floating-point number and is cut, not rounded: 12.9 becomes
    // 12.
    runner.script("appVersion", FakeRunnerAnswer::reply(QVariantMap{{"versionCode", 12.9}, {"versionName", "1.2"}}));
    // Two answers, given in turn to the two getSystemUserName() calls below. The first is trimmed
    // to "Ann Lee"; the second is nothing but spaces and counts as no name.
    runner.script("getSystemUserName", {FakeRunnerAnswer::reply("  Ann Lee  "), FakeRunnerAnswer::reply("   ")});
    // A key whose value is null stays in the map with an empty text; it is neither dropped nor
    // reported as a wrong kind.
    runner.script("selfServerGenKeys", FakeRunnerAnswer::reply(QVariantMap{{"privateKey", "k"}, {"publicKey", {}}}));
    // Entries that are not text are written out as text, so one odd entry does not cost the whole
    // log: 3 becomes "3", null becomes "null" and true becomes "true". The reply itself must still
    // be a list, as the table's row for 42 shows.
    runner.script("getLogs", FakeRunnerAnswer::reply(QVariantList{"line", qint64(3), QVariant(), true}));
    // "status" is left out on purpose: the percentage is kept at 40 and the status falls back to
    // "idle".
    runner.script("getUpdateState", FakeRunnerAnswer::reply(QVariantMap{{"pct", qint64(40)}}));
    // "text" is left out here, so the record gets an empty text beside the two files and the flag.
    runner.script("consumePendingSharedItems",
                  FakeRunnerAnswer::reply(QVariantMap{{"files", QVariantList{"/a", "/b"}}, {"chooseFolder", true}}));
    runner.script("getNetworkKey", FakeRunnerAnswer::reply(""));

    EXPECT_EQ(runTask(channel.appVersion()), (AppVersionInfo{12, "1.2"}));
    EXPECT_EQ(runTask(channel.getSystemUserName()), QStringLiteral("Ann Lee"));
    EXPECT_EQ(runTask(channel.getSystemUserName()), std::nullopt);
    EXPECT_EQ(runTask(channel.selfServerGenKeys()), (QMap<QString, QString>{{"privateKey", "k"}, {"publicKey", ""}}));
    EXPECT_EQ(runTask(channel.getLogs()), (QStringList{"line", "3", "null", "true"}));
    EXPECT_EQ(runTask(channel.getUpdateState()), (UpdateState{40, "idle"}));
    EXPECT_EQ(runTask(channel.consumePendingSharedItems()), (SharedItems{true, {"/a", "/b"}, ""}));
    EXPECT_EQ(runTask(channel.getNetworkKey()), std::nullopt);
}

TEST_F(VpnPlatformChannelTest, InstalledAppsNeedTheirThreeKeys)
{
    // A well-formed entry; the broken ones below are copies of it with one thing changed, so each
    // failure has a single cause.
    const QVariantMap app{{"packageName", "ru.bank"}, {"appName", "Bank"}, {"uid", qint64(501)}, {"isSystem", false}};
    runner.script("getInstalledApps", FakeRunnerAnswer::reply(QVariantList{app}));
    EXPECT_EQ(runTask(channel.getInstalledApps(false)), (QList<InstalledApp>{{"ru.bank", "Bank", 501}}));
    EXPECT_EQ(variantToJson(runner.calls()[0].arguments), (Json{{"includeSystem", false}}));

    // Three ways to spoil the entry: no uid, a system flag that is text instead of a bool, and a
    // uid sent as "501". The last shows that text is not converted to a number.
    auto withoutUid = app;
    withoutUid.remove("uid");
    auto oddSystemFlag = app;
    oddSystemFlag["isSystem"] = "no";
    auto uidAsText = app;
    uidAsText["uid"] = "501";
    // The explicit QVariant wrapping gives the list one element type, so that a plain null entry
    // can stand beside the maps.
    for (const QVariant& entry : {QVariant(withoutUid), QVariant(oddSystemFlag), QVariant(uidAsText), QVariant()}) {
        runner.script("getInstalledApps", FakeRunnerAnswer::reply(QVariantList{entry}));
        EXPECT_THROW(runTask(channel.getInstalledApps(false)), PlatformReplyError);
    }
    // The picker's single app is read by the same keys as a list entry. The null reply that
    // follows means no app was picked and gives nullopt, not an error.
    runner.script("pickAppFromDisk", {FakeRunnerAnswer::reply(app), FakeRunnerAnswer::reply(QVariant())});
    EXPECT_EQ(runTask(channel.pickAppFromDisk()), (InstalledApp{"ru.bank", "Bank", 501}));
    EXPECT_EQ(runTask(channel.pickAppFromDisk()), std::nullopt);
}

TEST_F(VpnPlatformChannelTest, EmptyTextsSendNothing)
{
    runTask(channel.showNativeToast(""));
    runTask(channel.notifySystemMessage(""));
    // The runner records calls even for methods without a handler, so an empty list means that
    // nothing went over the channel. With "hi", both wrappers do send, as the table checks.
    EXPECT_TRUE(runner.calls().isEmpty());
}

TEST_F(VpnPlatformChannelTest, ReturningWithoutTheRunnersMethodMovesToTheBackground)
{
    // "moveTaskToBack" is left unscripted, so the first attempt meets a missing handler and the
    // wrapper goes on to its second method.
    runner.script("moveToBackground", FakeRunnerAnswer::reply(QVariant()));
    runTask(channel.returnToPreviousApp());
    ASSERT_EQ(runner.calls().size(), 2);
    EXPECT_EQ(runner.calls()[0].method, "moveTaskToBack");
    EXPECT_EQ(runner.calls()[1].method, "moveToBackground");

    // Now the method exists but fails. The wrapper swallows the error and does not fall back: one
    // more call makes 2 + 1 = 3, whereas a fallback would have made 4.
    runner.script("moveTaskToBack", FakeRunnerAnswer::error("denied"));
    runTask(channel.returnToPreviousApp());
    EXPECT_EQ(runner.calls().size(), 3) << "the runner's error ends it there";
}

// This wrapper has no row in the policy table because it sends no method: there is no handler to
// be missing and no reply to misread.
TEST_F(VpnPlatformChannelTest, HeadlessEngineIsNeverAliveAndNothingIsSent)
{
    EXPECT_FALSE(runTask(channel.headlessEngineAlive()));
    EXPECT_TRUE(runner.calls().isEmpty());
}

} // namespace
} // namespace orbvane
