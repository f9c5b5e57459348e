/*
 * Checks TallowickTrayBridge, which sits between the app's "orbvane/tray" channel, a state cached
 * in RunnerDefaults and signals on a session bus. The fixture puts the bridge and a sibling
 * connection on a private bus: "states" gathers what the bridge sends, "calls" what reaches the
 * app. State goes out as JSON text; commands and queries come in and become channel calls. The
 * last test goes through VpnChannel instead and reads the bridge's stateText() directly.
 */
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "runner/login_item.h"
#include "runner/runner_default_keys.h"
#include "runner/runner_defaults.h"
#include "runner/tallowick_tray_bridge.h"
#include "runner/vpn_channel.h"
#include "tests/runner/support/dbus_signal_recorder.h"
#include "tests/runner/support/private_session_bus.h"
#include "tests/runner/support/runner_test_support.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QDBusMessage>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace orbvane;
using namespace std::chrono_literals;
using orbvane::test::DbusSignalRecorder;
using orbvane::test::PrivateSessionBus;
using orbvane::test::TempDir;

namespace {

const QString kPath = QString::fromLatin1(TallowickTrayBridge::kObjectPath);
const QString kInterface = QString::fromLatin1(TallowickTrayBridge::kInterface);
const QString kCacheKey = runnerkeys::kTallowickTrayState.bareName();

// The cached form of a state. It has no "v" and no "vpnStatus"; the bridge adds both when it
// sends.
const char* kTwoSlots =
    R"({"enabled":true,"accounts":2,"slots":[{"clientId":"c1","fsRemote":false,"fsRunning":true,"label":"Дом","n":1,)"
    R"("syncEnabled":true,"syncing":false,"vpnOwner":true},{"clientId":"c2","label":"w@example.org","n":2}]})";

// One call as the app received it. The defaulted comparison lets the tests compare whole lists,
// order included.
struct Call {
    QString method;
    QVariant arguments;
    friend bool operator==(const Call&, const Call&) = default;
};

// GoogleTest finds this through the namespace of Call. toString() is empty for a map, so a failure
// message shows just the method name for such calls.
void PrintTo(const Call& call, std::ostream* os)
{
    *os << call.method.toStdString() << " " << call.arguments.toString().toStdString();
}

// A bridge on a private bus, a sibling connection that listens for its
// state and sends commands, and the app's end of "orbvane/tray".
class TallowickTrayBridgeTest : public ::testing::Test {
protected:
    TallowickTrayBridgeTest()
    {
        // Set in the constructor, before a test can start the bridge, so no call is missed. The
        // empty answer is enough for the bridge to go on.
        app.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
            calls.append({call.method, call.arguments});
            co_return QVariant();
        });
    }

    // The bridge acts only on signals from ownUid. Passing another id makes the sibling, which
    // runs as the test's user, look like a stranger.
    void start(uid_t ownUid = ::getuid())
    {
        // The delays are cut to milliseconds. Three reposts and the send at the start make the
        // four states expected after a start with a cache.
        bridge = std::make_unique<TallowickTrayBridge>(
            messenger.platformEnd(), defaults,
            TallowickTrayBridge::Options{
                .bus = bus.connect(QStringLiteral("runner")), .repostDelays = {20ms, 60ms, 160ms}, .ownUid = ownUid});
    }

    void sendFromSibling(const char* member, const QByteArray& json)
    {
        // The whole JSON text travels as a single string argument, the same shape in which the
        // recorder reads states.
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QString::fromLatin1(member));
        signal << QString::fromUtf8(json);
        ASSERT_TRUE(sibling.send(signal));
    }

    // Waits until the app has seen `count` calls, then a little more so
    // that extra ones would show.
    void waitForCalls(qsizetype count)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return calls.size() >= count; }, 5000));
        QTest::qWait(100);
    }

    TempDir dir;
    // Stands before "sibling" and "states" because members are built in the order of declaration
    // and both need the bus.
    PrivateSessionBus bus;
    QDBusConnection sibling = bus.connect(QStringLiteral("sibling"));
    DbusSignalRecorder states{sibling, kPath, kInterface, QStringLiteral("state")};
    RunnerDefaults defaults{dir.filePath(QStringLiteral("runner.json"))};
    InProcessMessenger messenger;
    MethodChannel app{QStringLiteral("orbvane/tray"), messenger.appEnd()};
    QList<Call> calls;
    // Declared last and so destroyed first, while the bus, the defaults and the messenger it uses
    // still exist.
    std::unique_ptr<TallowickTrayBridge> bridge;
};

} // namespace

TEST_F(TallowickTrayBridgeTest, ACachedStateIsSentFourTimesAfterStart)
{
    // Turns a daemon that did not start into a clear failure here instead of a time-out further
    // down.
    ASSERT_TRUE(sibling.isConnected());
    // Has to come before start(): the states sent at the start are made from this cache.
    defaults.setString(kCacheKey, QString::fromUtf8(kTwoSlots));
    start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return states.arguments.size() >= 4; }, 5000));
    // Waits beyond the last repost, so a fifth state would show up in the comparison.
    QTest::qWait(200);
    const QString expected = QStringLiteral(
        R"({"v":1,"enabled":true,"accounts":2,"vpnStatus":"disconnected","slots":[{"clientId":"c1","fsRemote":false,)"
        R"("fsRunning":true,"label":"Дом","n":1,"syncEnabled":true,"syncing":false,"vpnOwner":true},{"clientId":"c2",)"
        R"("label":"w@example.org","n":2}]})");
    EXPECT_EQ(states.arguments, QStringList(4, expected));
}

TEST_F(TallowickTrayBridgeTest, NothingIsSentAtStartWithoutCachedSlots)
{
    // An empty text, no JSON, JSON with the wrong root, an empty slot list, and a list whose
    // entries are not objects.
    for (const char* cache :
         {"", "not json", "[1]", R"({"enabled":true,"accounts":2,"slots":[]})", R"({"enabled":true,"slots":[1,2]})"}) {
        SCOPED_TRACE(cache);
        defaults.setString(kCacheKey, QString::fromUtf8(cache));
        start();
        // Longer than the three repost delays added up (20 + 60 + 160 = 240 ms), so a state sent
        // late would be seen.
        QTest::qWait(250);
        EXPECT_EQ(states.arguments, QStringList());
        // Its departure is no start-up state.
        bridge.reset();
        // Lets the departure of this bridge arrive before the list is cleared, or it would count
        // against the next case.
        QTest::qWait(200);
        states.arguments.clear();
    }
}

TEST_F(TallowickTrayBridgeTest, SetStateCachesAndSendsKnownStatusWordsOnly)
{
    start();
    // "n" is entered first, but QVariantMap sorts its keys, so "clientId" leads in the text
    // expected below.
    const QVariantList slotMaps{
        QVariantMap{{QStringLiteral("n"), qint64(1)}, {QStringLiteral("clientId"), QStringLiteral("c1")}}};
    bridge->setState(true, 3, slotMaps, QStringLiteral("paused"));
    // "busy" is not a known word, so the status stays "paused", yet the state is sent again. The
    // std::nullopt in the next call keeps the status too.
    bridge->setState(true, 3, slotMaps, QStringLiteral("busy"));
    bridge->setState(false, 1, {}, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([this] { return states.arguments.size() >= 3; }, 5000));
    EXPECT_EQ(states.arguments,
              (QStringList{
                  QStringLiteral(
                      R"({"v":1,"enabled":true,"accounts":3,"vpnStatus":"paused","slots":[{"clientId":"c1","n":1}]})"),
                  QStringLiteral(
                      R"({"v":1,"enabled":true,"accounts":3,"vpnStatus":"paused","slots":[{"clientId":"c1","n":1}]})"),
                  QStringLiteral(R"({"v":1,"enabled":false,"accounts":1,"vpnStatus":"paused","slots":[]})")}))
        << states.arguments.join(u'\n').toStdString();
    // A fresh RunnerDefaults shows that the cache reached the file. The status is not part of it,
    // so it is not carried over to the next start.
    EXPECT_EQ(RunnerDefaults(defaults.path()).getString(kCacheKey),
              QStringLiteral(R"({"enabled":false,"accounts":1,"slots":[]})"))
        << defaults.getString(kCacheKey).value_or(QString()).toStdString();

    // The status feed sends only a change, and takes any word.
    states.arguments.clear();
    // "paused" is already the status, so this sends nothing and the one state expected below comes
    // from the next call.
    bridge->setVpnStatus(QStringLiteral("paused"));
    bridge->setVpnStatus(QStringLiteral("reconnecting"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !states.arguments.isEmpty(); }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(states.arguments, QStringList{QStringLiteral(
                                    R"({"v":1,"enabled":false,"accounts":1,"vpnStatus":"reconnecting","slots":[]})")});
}

TEST_F(TallowickTrayBridgeTest, CommandsBecomeCallsOnTheTrayChannel)
{
    start();
    const QVariantMap c1{{QStringLiteral("clientId"), QStringLiteral("c1")}};
    // A toggle without a client still carries the key, with an empty string, rather than leaving
    // it out.
    const QVariantMap none{{QStringLiteral("clientId"), QString()}};
    struct Case {
        const char* command;
        QList<Call> calls;
    };
    // openApp first asks for a redraw and then activates the slot, with an empty target if none is
    // given. Without a clientId only the redraw is left, even when a target is present.
    // changeServer passes no arguments on, although its command names a client.
    const Case cases[] = {
        {R"({"action":"openApp","clientId":"c1","target":"folder"})",
         {{"forceRedraw", {}},
          {"activateSlot", QVariantMap{{QStringLiteral("clientId"), QStringLiteral("c1")},
                                       {QStringLiteral("target"), QStringLiteral("folder")}}}}},
        {R"({"action":"openApp","clientId":"c1"})",
         {{"forceRedraw", {}},
          {"activateSlot",
           QVariantMap{{QStringLiteral("clientId"), QStringLiteral("c1")}, {QStringLiteral("target"), QString()}}}}},
        {R"({"action":"openApp","target":"folder"})", {{"forceRedraw", {}}}},
        {R"({"action":"toggleVpn"})", {{"toggle", none}}},
        {R"({"action":"toggleVpn","clientId":"c1"})", {{"toggle", c1}}},
        {R"({"action":"changeServer","clientId":"c1"})", {{"changeServer", {}}}},
        {R"({"action":"repair"})", {{"repair", {}}}},
        {R"({"action":"fsToggle","clientId":"c1"})", {{"fsToggle", c1}}},
        {R"({"action":"remoteToggle","clientId":"c1"})", {{"remoteToggle", c1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        calls.clear();
        sendFromSibling("command", c.command);
        waitForCalls(c.calls.size());
        EXPECT_EQ(calls, c.calls);
    }

    // Unknown actions (letter case counts) and payloads that are no
    // command are ignored; the next command still works.
    calls.clear();
    for (const char* ignored :
         {R"({"action":"OpenApp","clientId":"c1"})", R"({"action":"quit"})", "{}", "not json", R"({"action":5})"})
        sendFromSibling("command", ignored);
    // Marks the end of the ignored ones: D-Bus keeps the order of one sender's messages, so a call
    // caused by any of them would stand before this "repair".
    sendFromSibling("command", R"({"action":"repair"})");
    waitForCalls(1);
    EXPECT_EQ(calls, (QList<Call>{{"repair", {}}}));
}

TEST_F(TallowickTrayBridgeTest, AQueryIsAnsweredWithTheStateThenAsksTheApp)
{
    start();
    sendFromSibling("query", "{}");
    waitForCalls(1);
    EXPECT_EQ(calls, (QList<Call>{{"trayQuery", {}}}));
    // The state of a bridge that was never given one: disabled, one account, disconnected and no
    // slots.
    EXPECT_EQ(states.arguments, QStringList{QStringLiteral(
                                    R"({"v":1,"enabled":false,"accounts":1,"vpnStatus":"disconnected","slots":[]})")});
}

TEST_F(TallowickTrayBridgeTest, CommandsAndQueriesOfAnotherUserAreDropped)
{
    // The bridge is told that its user is the next id up, so the sibling's real id no longer
    // matches.
    start(::getuid() + 1);
    sendFromSibling("command", R"({"action":"openApp","clientId":"c1","target":"folder"})");
    sendFromSibling("query", "{}");
    // There is no event to wait for when nothing should happen, so a fixed pause gives a wrong
    // reaction time to show.
    QTest::qWait(300);
    EXPECT_EQ(calls, QList<Call>());
    EXPECT_EQ(states.arguments, QStringList());
}

TEST_F(TallowickTrayBridgeTest, TheDepartureIsSentOnce)
{
    start();
    bridge->postGone();
    bridge->postGone();
    // Destroying the bridge also sends the departure unless that has been done, so this is the
    // third chance for a duplicate.
    bridge.reset();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !states.arguments.isEmpty(); }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(states.arguments, QStringList{QStringLiteral(R"({"v":1,"gone":true})")});
}

TEST(TallowickTrayRows, SetTallowickTrayReadsItsArgumentsWithDefaults)
{
    TempDir dir;
    InProcessMessenger messenger;
    RunnerDefaults defaults{dir.filePath(QStringLiteral("runner.json"))};
    LoginItem loginItem{dir.filePath(QStringLiteral("autostart.desktop")), QStringLiteral("/bin/true")};
    // The layout lies below the temporary folder, so the channel gets no helper path of the real
    // system.
    VpnChannel vpn{messenger.platformEnd(), {defaults, loginItem, orbvane::test::layoutUnder(dir.path())}};
    MethodChannel app{QStringLiteral("orbvane/vpn"), messenger.appEnd()};
    const QVariantMap slot{{QStringLiteral("n"), 1}};
    struct Case {
        const char* name;
        QVariant arguments;
        const char* state;
    };
    // The cases share one bridge, so order matters: "error" from the first stays in the next two,
    // where the status is missing or not a string. With wrong types, 1 is not taken as true, true
    // is not taken as a count, and the single 2 among the slots empties the whole list instead of
    // being skipped.
    const Case cases[] = {
        {"full", QVariantMap{{"enabled", true}, {"accounts", 2}, {"slots", QVariantList{slot}}, {"vpnStatus", "error"}},
         R"({"v":1,"enabled":true,"accounts":2,"vpnStatus":"error","slots":[{"n":1}]})"},
        {"no arguments", QVariant(), R"({"v":1,"enabled":false,"accounts":1,"vpnStatus":"error","slots":[]})"},
        {"other types",
         QVariantMap{{"enabled", 1}, {"accounts", true}, {"slots", QVariantList{slot, 2}}, {"vpnStatus", 3}},
         R"({"v":1,"enabled":false,"accounts":1,"vpnStatus":"error","slots":[]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The method answers with an empty value in each case, also when its arguments are missing
        // or have other types.
        EXPECT_FALSE(
            orbvane::test::runTask(app.invokeMethod(QStringLiteral("setTallowickTray"), c.arguments)).isValid());
        EXPECT_EQ(vpn.trayBridge().stateText(), QByteArray(c.state));
    }
    // Each call replaces the cache as a whole, so the slot stored by the first case is gone.
    EXPECT_EQ(defaults.getString(kCacheKey), QStringLiteral(R"({"enabled":false,"accounts":1,"slots":[]})"));
    // Emitted by hand in place of a real status change, to show that the channel passes its status
    // on to the bridge.
    emit vpn.statusChanged(QStringLiteral("connected"));
    EXPECT_EQ(vpn.trayBridge().stateText(),
              QByteArray(R"({"v":1,"enabled":false,"accounts":1,"vpnStatus":"connected","slots":[]})"));
}
