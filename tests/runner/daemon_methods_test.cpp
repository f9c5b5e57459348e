// The daemon-backed "orbvane/vpn" methods, called from the app's end of the
// channel against a stand-in daemon: the exact request each sends, how the
// reply maps to the answer or the error, and how each obtains (or does not
// obtain) a connection.
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "channel/platform_exception.h"
#include "runner/login_item.h"
#include "runner/runner_defaults.h"
#include "runner/vpn_channel.h"
#include "tests/runner/support/runner_test_support.h"
#include "tests/support/recording_daemon.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbvane;
using namespace orbvane::test;
using namespace std::chrono_literals;

namespace {

// An answer, or a platform error's code and message.
struct Outcome {
    // Left implicit so that a table row can give a bare value as its expected answer.
    Outcome(QVariant value) : value(std::move(value)) {}
    Outcome(std::optional<QString> code, QString message) : errorCode(std::move(code)), errorMessage(std::move(message))
    {
    }
    // An omitted message is still compared, so such a row also demands that the error carries no
    // message.
    static Outcome error(const char* code, const char* message = "")
    {
        return {QString::fromUtf8(code), QString::fromUtf8(message)};
    }

    QVariant value;
    // The value constructor leaves this empty, which is how PrintTo tells an answer from an error.
    std::optional<QString> errorCode;
    QString errorMessage;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages. The
// type name is printed because an empty string, list and map all convert to the same empty text.
void PrintTo(const Outcome& outcome, std::ostream* os)
{
    if (outcome.errorCode)
        *os << "error " << outcome.errorCode->toStdString() << " \"" << outcome.errorMessage.toStdString() << "\"";
    else
        *os << "answer " << outcome.value.toString().toStdString() << " (" << outcome.value.typeName() << ")";
}

bool operator==(const Outcome& a, const Outcome& b)
{
    return a.errorCode == b.errorCode && a.errorMessage == b.errorMessage && a.value == b.value;
}

// The recording daemon listens on the socket path of the same layout that the VpnChannel is given,
// so a call made on app travels through the messenger to vpn and, if the method needs it, over the
// socket to daemon. Nothing connects until a test makes a call.
class DaemonMethodsTest : public ::testing::Test {
protected:
    explicit DaemonMethodsTest(DaemonTimings timings = {}) : timings(timings) {}

    Outcome call(const QString& method, const QVariant& arguments = {}) { return callOn(app, method, arguments); }
    // Static and given its channel, so that a test with a second VpnChannel can use it too. A
    // platform error becomes an Outcome, which lets answers and errors share one table column.
    static Outcome callOn(MethodChannel& channel, const QString& method, const QVariant& arguments = {})
    {
        try {
            return Outcome(runTask(channel.invokeMethod(method, arguments)));
        } catch (const PlatformException& e) {
            return {e.code(), e.message()};
        }
    }

    // The members from here on depend on their order: each initializer uses members declared above
    // it, and vpn needs nearly all of them. Moving one below its user would hand over an object
    // that is not yet constructed.
    TempDir dir;
    const HelperLayout layout = layoutUnder(dir.path());
    // The flag is only a means to run mkpath at this point, after layout is known and before
    // daemon opens its socket.
    const bool folders = QDir().mkpath(layout.supportDir);
    RecordingDaemon daemon{layout.socketPath().toStdString()};
    // Set from the constructor's parameter; it has to stay above vpn, which takes it over during
    // construction.
    DaemonTimings timings;
    InProcessMessenger messenger;
    RunnerDefaults defaults{dir.filePath(QStringLiteral("runner.json"))};
    LoginItem loginItem{dir.filePath(QStringLiteral("autostart/halvora-connect.desktop")),
                        QStringLiteral("/opt/halvora/halvora-connect")};
    VpnChannel vpn{messenger.platformEnd(), {defaults, loginItem, layout, timings}};
    MethodChannel app{QStringLiteral("orbvane/vpn"), messenger.appEnd()};
};

// Same fixture with a request timeout of 300 ms, so that tests which wait for a timeout stay
// quick.
class ShortTimeouts : public DaemonMethodsTest {
protected:
    ShortTimeouts() : DaemonMethodsTest({.requestTimeout = 300ms, .installPolls = 50, .pollInterval = 100ms}) {}
};

// One call and all that is expected of it. runCases queues the reply, makes the call and compares
// both the outcome and the request that the daemon recorded.
struct TableCase {
    const char* name;
    const char* method;
    QVariant arguments;
    // The daemon's reply; the request it must have received.
    std::optional<std::string> reply;
    // Empty means that the call must send nothing, not that the request is left unchecked.
    std::optional<std::string> request;
    Outcome outcome;
};

QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap m;
    for (const auto& [key, value] : entries)
        m.insert(key, value);
    return m;
}

QVariantMap keys(const char* privateKey, const char* publicKey)
{
    return map({{QStringLiteral("privateKey"), QString::fromUtf8(privateKey)},
                {QStringLiteral("publicKey"), QString::fromUtf8(publicKey)}});
}

// Gives a QVariantList of QString items, used both for list arguments and for the lines that
// getLogs answers.
QVariant texts(std::initializer_list<const char*> items)
{
    QVariantList list;
    for (const char* item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

// An invalid QVariant, the answer of methods that succeed without a result.
const QVariant kNull;

// CONFIG is the byte length of the config text that follows it. For {"name":"Привет"} that is 9
// bytes up to the opening quote of the name, 12 for six Cyrillic letters of two bytes each, and 2
// to close: 23, where counting characters would give 17. A value of the wrong type counts as
// absent: the text "yes" leaves the boot flag 0, the port "8443" as text gives 443, and numbers in
// dnsServers are left out.
const TableCase kConnectedCases[] = {
    {"prepare with a daemon", "prepare", {}, std::nullopt, std::nullopt, {true}},
    // boot VPN
    {"getBootVpn on", "getBootVpn", {}, "OK\n1\nslot-1", "BOOTVPNGET", {QStringLiteral("1\nslot-1")}},
    {"getBootVpn off", "getBootVpn", {}, "OK\n0\n", "BOOTVPNGET", {QStringLiteral("0\n")}},
    {"getBootVpn old daemon", "getBootVpn", {}, "ERR\nunknown command", "BOOTVPNGET", {QStringLiteral("0\n")}},
    {"getBootVpn owner named like the old daemon's answer",
     "getBootVpn",
     {},
     "OK\n1\nunknown command",
     "BOOTVPNGET",
     {QStringLiteral("1\nunknown command")}},
    {"getBootVpn failure", "getBootVpn", {}, "ERR\nboom", "BOOTVPNGET", Outcome::error("boot_vpn_failed")},
    {"setBootVpn on", "setBootVpn", map({{"enabled", true}}), "OK\n", "BOOTVPNSET\n1", {kNull}},
    {"setBootVpn default off", "setBootVpn", {}, "OK\n", "BOOTVPNSET\n0", {kNull}},
    {"setBootVpn text flag is off",
     "setBootVpn",
     map({{"enabled", QStringLiteral("yes")}}),
     "OK\n",
     "BOOTVPNSET\n0",
     {kNull}},
    {"setBootVpn refused", "setBootVpn", map({{"enabled", true}}), "ERR\nconnect_before_enabling_boot_vpn",
     "BOOTVPNSET\n1", Outcome::error("boot_vpn_failed")},
    // the tunnel
    {"startVpn with every field",
     "startVpn",
     map({{"config", QStringLiteral("{\"a\":1}")},
          {"splitMode", QStringLiteral("only")},
          {"splitPackages", texts({"firefox-esr", "chromium"})},
          {"dnsServers", texts({"1.1.1.1", "8.8.8.8"})},
          {"engine", QStringLiteral("singbox")},
          {"ownerSlot", QStringLiteral("slot-1")},
          {"homeLanProbe", QStringLiteral("192.168.1.10:22")}}),
     "OK\n",
     "START\nPORT=10808\nOWNER=slot-1\nSPLITMODE=only\nENGINE=singbox\nHOMELANPROBE=192.168.1.10:22\n"
     "DNS=1.1.1.1,8.8.8.8\nSPLIT=firefox-esr,chromium\nCONFIG=7\n{\"a\":1}",
     {kNull}},
    {"startVpn without arguments",
     "startVpn",
     {},
     "ERR\ninvalid_boot_profile",
     "START\nPORT=10808\nOWNER=\nSPLITMODE=none\nENGINE=xray\nHOMELANPROBE=\nDNS=\nSPLIT=\nCONFIG=0\n",
     Outcome::error("start_failed", "invalid_boot_profile")},
    {"startVpn counts UTF-8 bytes; OK without a line feed",
     "startVpn",
     map({{"config", QStringLiteral("{\"name\":\"Привет\"}")}}),
     "OK",
     "START\nPORT=10808\nOWNER=\nSPLITMODE=none\nENGINE=xray\nHOMELANPROBE=\nDNS=\nSPLIT=\nCONFIG=23\n"
     "{\"name\":\"Привет\"}",
     {kNull}},
    {"startVpn daemon failure", "startVpn", map({{"config", QStringLiteral("{}")}}), "ERR\nsing-box exited: code 1",
     "START\nPORT=10808\nOWNER=\nSPLITMODE=none\nENGINE=xray\nHOMELANPROBE=\nDNS=\nSPLIT=\nCONFIG=2\n{}",
     Outcome::error("start_failed", "sing-box exited: code 1")},
    {"stopVpn does not read the reply", "stopVpn", {}, "ERR\nwhatever", "STOP", {kNull}},
    {"getStatus", "getStatus", {}, "OK\nconnected", "STATUS\nATTACH=1", {QStringLiteral("connected")}},
    {"getStatus error reply", "getStatus", {}, "ERR\nx", "STATUS\nATTACH=1", {QStringLiteral("disconnected")}},
    // logs and version
    {"getLogs keeps empty lines", "getLogs", {}, "OK\na\n\nb", "GETLOGS", {texts({"a", "", "b"})}},
    {"getLogs empty", "getLogs", {}, "OK\n", "GETLOGS", {QVariantList()}},
    {"getLogs error reply", "getLogs", {}, "ERR\nx", "GETLOGS", {QVariantList()}},
    {"clearLogs", "clearLogs", {}, "ERR\nx", "CLEARLOGS", {kNull}},
    {"xrayVersion", "xrayVersion", {}, "OK\nXray 1.8.4", "XRAYVERSION", {QStringLiteral("Xray 1.8.4")}},
    {"xrayVersion error reply", "xrayVersion", {}, "ERR\nno engine", "XRAYVERSION", {QString()}},
    // own VLESS server
    {"selfServerGenKeys", "selfServerGenKeys", {}, "OK\npriv\npub\nextra", "GENKEYS", {keys("priv", "pub")}},
    {"selfServerGenKeys one line", "selfServerGenKeys", {}, "OK\nonly", "GENKEYS", {QVariantMap()}},
    {"selfServerGenKeys failure", "selfServerGenKeys", {}, "ERR\nkeygen_failed", "GENKEYS", {QVariantMap()}},
    {"startSelfServer",
     "startSelfServer",
     map({{"config", QStringLiteral("{}")}, {"port", 8443}}),
     "OK\n",
     "SRVSTART\nPORT=8443\nCONFIG=2\n{}",
     {kNull}},
    {"startSelfServer reason trimmed", "startSelfServer", map({{"config", QStringLiteral("{}")}}), "ERR\n port_busy \n",
     "SRVSTART\nPORT=443\nCONFIG=2\n{}", Outcome::error("port_busy")},
    {"startSelfServer empty reason, text port", "startSelfServer",
     map({{"config", QStringLiteral("{}")}, {"port", QStringLiteral("8443")}}), "ERR\n",
     "SRVSTART\nPORT=443\nCONFIG=2\n{}", Outcome::error("start_failed")},
    {"stopSelfServer", "stopSelfServer", {}, "OK\n", "SRVSTOP", {kNull}},
    {"selfServerStatus", "selfServerStatus", {}, "OK\nrunning", "SRVSTATUS", {QStringLiteral("running")}},
    {"selfServerStatus error reply", "selfServerStatus", {}, "ERR\nx", "SRVSTATUS", {QStringLiteral("stopped")}},
    // own WireGuard server
    {"selfServerWgGenKeys", "selfServerWgGenKeys", {}, "OK\nwpriv\nwpub", "WGKEYS", {keys("wpriv", "wpub")}},
    {"startSelfServerWg",
     "startSelfServerWg",
     map({{"config", QStringLiteral("{}")},
          {"port", 51821},
          {"lan", QStringLiteral("192.168.1.0/24")},
          {"wgnet", QStringLiteral("10.8.0.0/24")},
          {"allowLan", false}}),
     "OK\n",
     "WGSTART\nPORT=51821\nLAN=192.168.1.0/24\nWGNET=10.8.0.0/24\nALLOWLAN=0\nCONFIG=2\n{}",
     {kNull}},
    {"startSelfServerWg defaults", "startSelfServerWg", map({{"config", QStringLiteral("{}")}}), "ERR\nstart_failed",
     "WGSTART\nPORT=51820\nLAN=\nWGNET=\nALLOWLAN=1\nCONFIG=2\n{}", Outcome::error("start_failed")},
    {"stopSelfServerWg", "stopSelfServerWg", {}, "OK\n", "WGSTOP", {kNull}},
    {"selfServerWgStatus", "selfServerWgStatus", {}, "OK\nstopped", "WGSTATUS", {QStringLiteral("stopped")}},
    // arguments that are not a map: every key takes its default
    {"startVpn arguments as a list",
     "startVpn",
     texts({"config", "{}"}),
     "OK\n",
     "START\nPORT=10808\nOWNER=\nSPLITMODE=none\nENGINE=xray\nHOMELANPROBE=\nDNS=\nSPLIT=\nCONFIG=0\n",
     {kNull}},
    {"startVpn list of numbers",
     "startVpn",
     map({{"dnsServers", QVariantList{1, 2}}}),
     "OK\n",
     "START\nPORT=10808\nOWNER=\nSPLITMODE=none\nENGINE=xray\nHOMELANPROBE=\nDNS=\nSPLIT=\nCONFIG=0\n",
     {kNull}},
};

// Values that would add fields of their own to the request are refused
// before anything is built or sent.
const TableCase kRefusedCases[] = {
    {"owner with a line feed", "startVpn",
     map({{"config", QStringLiteral("{}")}, {"ownerSlot", QStringLiteral("s1\nPORT=1")}}), std::nullopt, std::nullopt,
     Outcome::error("start_failed", "invalid_request")},
    {"engine with a carriage return", "startVpn", map({{"engine", QStringLiteral("singbox\rX=1")}}), std::nullopt,
     std::nullopt, Outcome::error("start_failed", "invalid_request")},
    {"split mode with a line feed", "startVpn", map({{"splitMode", QStringLiteral("none\nENGINE=xray")}}), std::nullopt,
     std::nullopt, Outcome::error("start_failed", "invalid_request")},
    {"probe with a line feed", "startVpn", map({{"homeLanProbe", QStringLiteral("1.2.3.4:22\n")}}), std::nullopt,
     std::nullopt, Outcome::error("start_failed", "invalid_request")},
    {"DNS item with a comma", "startVpn", map({{"dnsServers", texts({"1.1.1.1,8.8.8.8"})}}), std::nullopt, std::nullopt,
     Outcome::error("start_failed", "invalid_request")},
    {"split item with a line feed", "startVpn", map({{"splitPackages", texts({"a\nSPLITMODE=all"})}}), std::nullopt,
     std::nullopt, Outcome::error("start_failed", "invalid_request")},
    {"LAN with a line feed", "startSelfServerWg",
     map({{"config", QStringLiteral("{}")}, {"lan", QStringLiteral("192.168.1.0/24\nALLOWLAN=1")}}), std::nullopt,
     std::nullopt, Outcome::error("start_failed")},
    {"WireGuard net with a carriage return", "startSelfServerWg", map({{"wgnet", QStringLiteral("10.8.0.0/24\r")}}),
     std::nullopt, std::nullopt, Outcome::error("start_failed")},
};

// The call comes in as a function because this helper stands outside the fixture and cannot reach
// its protected members. It returns void, as ASSERT_EQ requires of the function it is used in.
void runCases(RecordingDaemon& daemon, std::span<const TableCase> cases,
              const std::function<Outcome(const QString&, const QVariant&)>& call)
{
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The daemon's record keeps growing from row to row, so each row is judged by what it
        // adds.
        const std::size_t before = daemon.requests().size();
        // Queued before the call, because the call does not return until its reply has been dealt
        // with.
        if (c.reply)
            daemon.queueReplies({*c.reply});
        EXPECT_EQ(call(QString::fromLatin1(c.method), c.arguments), c.outcome);
        const auto requests = daemon.requests();
        if (c.request) {
            // On a mismatch this leaves the whole table and not just the row. A reply that was
            // queued but never used would otherwise answer the next row's request and blur the
            // cause. It also guarantees that back() has an element to return.
            ASSERT_EQ(requests.size(), before + 1);
            EXPECT_EQ(requests.back(), *c.request);
        } else {
            EXPECT_EQ(requests.size(), before);
        }
    }
}

} // namespace

// --- requests and replies over a connection -------------------------------

TEST_F(DaemonMethodsTest, EachMethodSendsItsRequestAndMapsTheReply)
{
    // Without a listening daemon every row below would fail for the same reason, so the test stops
    // here.
    ASSERT_TRUE(daemon.listening());
    // Row order carries meaning on a shared connection. The stopVpn row ignores its ERR reply, and
    // the getStatus row after it still has to receive its own "connected" and not that leftover.
    runCases(daemon, kConnectedCases, [this](const QString& m, const QVariant& a) { return call(m, a); });
    // One connection served them all.
    EXPECT_EQ(daemon.connectionsAccepted(), 1u);
}

TEST_F(DaemonMethodsTest, ValuesThatWouldAddFieldsAreRefusedAndNothingIsSent)
{
    runCases(daemon, kRefusedCases, [this](const QString& m, const QVariant& a) { return call(m, a); });
    EXPECT_TRUE(daemon.requests().empty());
}

// --- without a daemon -------------------------------------------------------

TEST_F(DaemonMethodsTest, WithoutADaemonQueriesAnswerTheirDefaultsAndStartsFail)
{
    // An empty support folder, and no bundle to install from: every
    // installation fails at once, and prepare says that nothing can be
    // installed rather than that the user said no.
    TempDir empty;
    // The fixture's messenger already serves a VpnChannel under the same channel name, so the
    // second one gets a messenger of its own.
    InProcessMessenger otherMessenger;
    VpnChannel lonely{otherMessenger.platformEnd(), {defaults, loginItem, layoutUnder(empty.path())}};
    MethodChannel lonelyApp{QStringLiteral("orbvane/vpn"), otherMessenger.appEnd()};
    // Three kinds of result: prepare, setBootVpn and the start methods fail, queries answer a
    // neutral default such as "stopped" or an empty list, and the stop and clear methods succeed
    // with no result because there is nothing to act on. The message differs between startVpn and
    // the two server starts.
    const struct {
        const char* method;
        Outcome outcome;
    } cases[] = {
        {"prepare", Outcome::error("no_helper_bundle", "no helper bundle")},
        {"getBootVpn", {QStringLiteral("0\n")}},
        {"setBootVpn", Outcome::error("no_helper")},
        {"startVpn", Outcome::error("no_helper", "helper not connected")},
        {"getStatus", {QStringLiteral("disconnected")}},
        {"getLogs", {QVariantList()}},
        {"clearLogs", {kNull}},
        {"xrayVersion", {QString()}},
        {"stopVpn", {kNull}},
        {"selfServerGenKeys", {QVariantMap()}},
        {"startSelfServer", Outcome::error("no_helper", "helper not installed")},
        {"stopSelfServer", {kNull}},
        {"selfServerStatus", {QStringLiteral("stopped")}},
        {"selfServerWgGenKeys", {QVariantMap()}},
        {"startSelfServerWg", Outcome::error("no_helper", "helper not installed")},
        {"stopSelfServerWg", {kNull}},
        {"selfServerWgStatus", {QStringLiteral("stopped")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(callOn(lonelyApp, QString::fromLatin1(c.method)), c.outcome);
    }
    // The fixture's daemon was listening all the while, so zero connections shows that the lonely
    // channel looked only under its own layout.
    EXPECT_EQ(daemon.connectionsAccepted(), 0u);
}

TEST_F(DaemonMethodsTest, MethodsThatSendOnlyOverAConnectionDoNotConnect)
{
    for (const char* method : {"getLogs", "clearLogs", "xrayVersion", "stopSelfServer", "selfServerStatus",
                               "stopSelfServerWg", "selfServerWgStatus"})
        call(QString::fromLatin1(method));
    // The loop above ignores the answers; this call checks one, which is the default although a
    // daemon is there to be asked.
    EXPECT_EQ(call(QStringLiteral("selfServerStatus")), Outcome{QStringLiteral("stopped")});
    // The daemon would have accepted a connection, so zero means that none was attempted.
    EXPECT_EQ(daemon.connectionsAccepted(), 0u);
    EXPECT_TRUE(daemon.requests().empty());
}

TEST_F(DaemonMethodsTest, StopVpnConnectsSoTheStopIsReallySent)
{
    // No earlier call has opened a connection here. Unlike stopSelfServer, which does nothing in
    // that case, stopVpn opens one itself.
    EXPECT_EQ(call(QStringLiteral("stopVpn")), Outcome{kNull});
    EXPECT_EQ(daemon.requests(), std::vector<std::string>{"STOP"});
}

// --- timeouts and lost connections ------------------------------------------

TEST_F(ShortTimeouts, NoReplyInTimeIsATimeoutForStartsAndTheDefaultForQueries)
{
    // Where the timeout shows depends on the method: startVpn puts it in the message under
    // start_failed, startSelfServer uses it as the code, and getBootVpn fails with its own code
    // even though it answers "0\n" when no daemon can be reached. The last two fall back to their
    // defaults.
    const struct {
        const char* method;
        QVariant arguments;
        Outcome outcome;
    } cases[] = {
        {"startVpn", map({{"config", QStringLiteral("{}")}}), Outcome::error("start_failed", "timeout")},
        {"getBootVpn", {}, Outcome::error("boot_vpn_failed")},
        {"startSelfServer", map({{"config", QStringLiteral("{}")}}), Outcome::error("timeout")},
        {"getStatus", {}, {QStringLiteral("disconnected")}},
        {"selfServerGenKeys", {}, {QVariantMap()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // Each timeout ends the connection; the next method connects anew.
        daemon.queueReplies({std::nullopt});
        // Each row waits out the 300 ms, about 1.5 seconds for the five. A reply carries nothing
        // that names its request, so on a connection kept open a late one could be taken for the
        // next call's.
        EXPECT_EQ(call(QString::fromLatin1(c.method), c.arguments), c.outcome);
    }
}

TEST_F(DaemonMethodsTest, ALostConnectionFailsTheWaitingStartAtOnce)
{
    // An empty reply makes the daemon record the request and leave it unanswered, which holds the
    // start in its wait.
    daemon.queueReplies({std::nullopt});
    QElapsedTimer elapsed;
    elapsed.start();
    // The task runs as far as it can without being awaited, so the test can act while the call is
    // pending and collect its result later.
    auto start = app.invokeMethod(QStringLiteral("startVpn"), map({{"config", QStringLiteral("{}")}}));
    // Dropping connections before the request has arrived would test a failed connect, not a reply
    // that is cut off. The wait also keeps the event loop turning, which the pending call needs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !daemon.requests().empty(); }, 5000));
    daemon.dropConnections();
    // EXPECT_THROW checks only the type, so the inner handler compares code and message and then
    // rethrows. Without the rethrow the macro would report that nothing was thrown.
    EXPECT_THROW(
        {
            try {
                runTask(std::move(start));
            } catch (const PlatformException& e) {
                EXPECT_EQ(e.code(), QStringLiteral("start_failed"));
                EXPECT_EQ(e.message(), QStringLiteral("helper connection lost"));
                throw;
            }
        },
        PlatformException);
    // A loose limit that leaves room for slow machines; the start should end together with its
    // connection and not sit out a request timeout.
    EXPECT_LT(elapsed.elapsed(), 10'000);
}

// --- the work queue ---------------------------------------------------------

TEST_F(DaemonMethodsTest, DaemonCallsRunInOrderWithoutHoldingUpTheOthers)
{
    // The withheld reply keeps startVpn at the head of the queue until replyTo below releases it.
    daemon.queueReplies({std::nullopt});
    auto start = app.invokeMethod(QStringLiteral("startVpn"), map({{"config", QStringLiteral("{}")}}));
    // Sent while the start is still pending, so it has to wait its turn behind it.
    auto stop = app.invokeMethod(QStringLiteral("stopVpn"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !daemon.requests().empty(); }, 5000));
    // While the start waits on the daemon, calls answered on the spot are.
    EXPECT_EQ(call(QStringLiteral("isMockRunning")), Outcome{false});
    // Gives a stop sent too early time to reach the daemon; checking the count straight away could
    // pass before it arrived.
    QTest::qWait(200);
    EXPECT_EQ(daemon.requests().size(), 1u);

    // The index refers to the order in which requests were received, so 0 is the pending START.
    // Its answer lets the queue move on to the stop.
    daemon.replyTo(0, "OK\n");
    EXPECT_FALSE(runTask(std::move(start)).isValid());
    EXPECT_FALSE(runTask(std::move(stop)).isValid());
    const auto requests = daemon.requests();
    // Stops the test before the two elements are indexed if either request is absent.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].starts_with("START\n"));
    EXPECT_EQ(requests[1], "STOP");
}

TEST_F(DaemonMethodsTest, ACallStillQueuedWhenTheChannelGoesAnswersAsMissing)
{
    InProcessMessenger otherMessenger;
    // Held by pointer so that the test can destroy the channel at a chosen moment while
    // otherMessenger and otherApp live on to receive the answers.
    auto channel =
        std::make_unique<VpnChannel>(otherMessenger.platformEnd(), VpnChannelDependencies{defaults, loginItem, layout});
    MethodChannel otherApp{QStringLiteral("orbvane/vpn"), otherMessenger.appEnd()};
    daemon.queueReplies({std::nullopt});
    // The start occupies the queue with its unanswered request, which leaves the getStatus after
    // it waiting and unsent.
    auto start = otherApp.invokeMethod(QStringLiteral("startVpn"), map({{"config", QStringLiteral("{}")}}));
    auto status = otherApp.invokeMethod(QStringLiteral("getStatus"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !daemon.requests().empty(); }, 5000));
    QElapsedTimer elapsed;
    elapsed.start();
    // Destroying the channel settles both calls, each in its own way: the start was already on the
    // wire and fails with a platform error, while getStatus gets the answer of a channel without a
    // handler and not its usual default "disconnected".
    channel.reset();
    // The waiting start ends with its connection; the queued call never ran.
    EXPECT_THROW(runTask(std::move(start)), PlatformException);
    EXPECT_THROW(runTask(std::move(status)), MissingPluginException);
    // Shows that neither the destructor nor the two tasks waited long for a reply that never
    // comes.
    EXPECT_LT(elapsed.elapsed(), 10'000);
    const auto requests = daemon.requests();
    // Only the START may have arrived. The last request is printed to show what else got through,
    // with a guard because back() is undefined on an empty vector.
    EXPECT_EQ(requests.size(), 1u) << (requests.empty() ? std::string() : requests.back());
}
