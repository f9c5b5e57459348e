/*
 * Runs the devtool's fs-node command as a child process, with commands going in on stdin one per
 * line and JSON lines coming back on stdout. A line with a "reply" key answers a command, and one
 * with an "event" key reports something the node did. A test's runs share one preference file in a
 * temporary folder, so what one run stores is there for the next, which several tests depend on.
 * Most tests feed a whole script at once and read the output after the node has ended; the
 * autostart test keeps the process open because it measures time.
 */
#include "tests/support/free_port.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devtool_runner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orbvane::test {
namespace {

using Json = nlohmann::ordered_json;

// The account lists a single device, and that one is current: the slot identity comes out as
// "ann/d7", and a plain sync finds no other device to talk to.
const QByteArray kAccount = R"({"email":"ann@example.org","fs_dav_secret":"davpass1","preferred_fs_relay":"",
"devices":[{"device_id":7,"name":"Laptop","ip":"10.0.0.2","is_current":true,"created_at":"2026-01-01T00:00:00Z"}]})";

class DevtoolFsNodeTest : public ::testing::Test {
protected:
    // The root folder and the account file must exist before any run. The body may use both
    // fields, since dir and env are built before it.
    DevtoolFsNodeTest()
    {
        QDir().mkpath(dir.filePath(QStringLiteral("R")));
        dir.write(QStringLiteral("account.json"), kAccount);
        // A copy of the system environment with HOME replaced, so a child that looks for its home
        // finds the temporary folder. It takes effect only in runs that are given env.
        env.insert(QStringLiteral("HOME"), dir.path());
    }

    // These are options of the devtool itself and stand before the command word. Every run names
    // the same prefs.json, which is how a slot added or a root set in one run reaches the next.
    QStringList prefsArgs() const
    {
        return {QStringLiteral("--prefs"), dir.filePath(QStringLiteral("prefs.json")), QStringLiteral("--keychain"),
                QStringLiteral("memory")};
    }

    QString legacySlot()
    {
        return runDevtool(prefsArgs() + QStringList{QStringLiteral("slots"), QStringLiteral("active")}, {}, env)
            .out.trimmed();
    }

    // Runs one node from start to end on the whole of INPUT; OPTIONS follow the fixed fs-node
    // arguments. The script should end in "quit", though the end of input also stops the node.
    QList<Json> node(const QString& slot, const QByteArray& input, const QStringList& options = {})
    {
        const auto result =
            runDevtool(prefsArgs() +
                           QStringList{QStringLiteral("fs-node"), QStringLiteral("--slot"), slot,
                                       QStringLiteral("--account"), dir.filePath(QStringLiteral("account.json"))} +
                           options,
                       input, env);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, so it cannot stand in
        // a function that returns a list.
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        QList<Json> lines;
        // Json::parse throws on anything that is not JSON, so a stray text line on stdout fails
        // the test.
        for (const auto& line : result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            lines.append(Json::parse(line.toStdString()));
        return lines;
    }

    // Keeps the order of the output, so index 1 is the second command with that verb. Events have
    // no "reply" key, read as an empty string here, and drop out.
    static QList<Json> replies(const QList<Json>& lines, const char* verb)
    {
        QList<Json> found;
        for (const auto& line : lines) {
            if (line.value("reply", "") == verb)
                found.append(line);
        }
        return found;
    }

    // Asks a separate process once the node has ended, so the answer is what was stored and not
    // what the node held in memory.
    QString pref(const QString& key)
    {
        return runDevtool(prefsArgs() + QStringList{QStringLiteral("prefs"), QStringLiteral("get"), key}, {}, env)
            .out.trimmed();
    }

    TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

TEST_F(DevtoolFsNodeTest, RunsASlotsServerFromItsCommands)
{
    const QString root = dir.filePath(QStringLiteral("R"));
    dir.write(QStringLiteral("R/x"), "doomed");
    // The two imports carry the same text in single and in double quotes. "bogus" stands before
    // "quit" to show that an unknown command is answered and does not end the node.
    const QByteArray input = "set-port " + QByteArray::number(test::freeLoopbackPort()) + "\nset-root " +
                             root.toUtf8() + "\nstart\nimport-text '  hi '\nimport-text \"  hi \"\ndelete " +
                             root.toUtf8() + "/x\nset-remote off by-user\nrestart\nbogus\nquit\n";
    const auto lines = node(legacySlot(), input);

    ASSERT_FALSE(lines.isEmpty());
    const auto start = replies(lines, "start");
    ASSERT_EQ(start.size(), 1);
    EXPECT_TRUE(start[0]["ok"].get<bool>());
    EXPECT_TRUE(start[0]["result"]["running"].get<bool>());
    EXPECT_GT(start[0]["result"]["boundPort"].get<int>(), 0);
    EXPECT_TRUE(start[0]["result"]["config"]["remoteEnabled"].get<bool>()) << "the slot's first start";
    EXPECT_TRUE(start[0]["result"]["remoteAutoEnabled"].get<bool>());
    EXPECT_EQ(start[0]["result"]["slotIdentity"], "ann/d7");
    EXPECT_FALSE(start[0]["result"]["config"].contains("password"));

    // This loop would pass on an empty list; the two files below show that both imports ran, the
    // second under a numbered name instead of over the first.
    for (const auto& reply : replies(lines, "import-text"))
        EXPECT_EQ(reply["result"], 1);
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Поделиться.txt")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Поделиться (2).txt")));
    EXPECT_EQ(replies(lines, "delete").value(0)["result"], true);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/x")));
    // Deleting moves the file: "x" is gone from the root and the trash folder inside the root
    // holds one file.
    EXPECT_EQ(QDir(root + QStringLiteral("/Корзина")).entryList(QDir::Files).size(), 1);

    const auto restart = replies(lines, "restart");
    ASSERT_EQ(restart.size(), 1);
    EXPECT_TRUE(restart[0]["result"]["running"].get<bool>());
    // The first start turned remote access on by itself. After "set-remote off by-user" the
    // restart must not do so again.
    EXPECT_FALSE(restart[0]["result"]["config"]["remoteEnabled"].get<bool>());

    const auto bogus = replies(lines, "bogus");
    ASSERT_EQ(bogus.size(), 1);
    EXPECT_FALSE(bogus[0]["ok"].get<bool>());
    EXPECT_TRUE(bogus[0].contains("error"));

    bool sawTray = false, sawLog = false, sawState = false;
    for (const auto& line : lines) {
        const auto event = line.value("event", "");
        sawTray |= event == "tray";
        sawLog |= event == "log";
        sawState |= event == "state";
    }
    EXPECT_TRUE(sawTray && sawLog && sawState);
    // The script has no stop command, so it is the end of the node that leaves this at false.
    EXPECT_EQ(pref(QStringLiteral("fs_running")), QStringLiteral("false")) << "stopped at the end";
}

TEST_F(DevtoolFsNodeTest, SyncRunsAPassAndReportsEachOutcome)
{
    const QString root = dir.filePath(QStringLiteral("R"));
    // The first "sync" names no device; "sync force d8" names one that the account does not list.
    const QByteArray input = "set-port " + QByteArray::number(test::freeLoopbackPort()) + "\nset-root " +
                             root.toUtf8() + "\nstart\nsync\nsync force d8\nquit\n";
    // Nothing listens at the relay: every other device is out of reach.
    const auto result =
        runDevtool(prefsArgs() + QStringList{QStringLiteral("fs-node"), QStringLiteral("--slot"), legacySlot(),
                                             QStringLiteral("--account"), dir.filePath(QStringLiteral("account.json")),
                                             QStringLiteral("--api-host"), QStringLiteral("127.0.0.1:1")},
                   input, env);
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    QList<Json> events;
    QList<Json> syncs;
    for (const auto& line : result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const Json json = Json::parse(line.toStdString());
        // The outcome of a pass is printed twice, under "info" in an event and under "result" in
        // the reply, so the two are collected apart and compared below.
        if (json.value("event", "") == "sync")
            events.append(json);
        if (json.value("reply", "") == "sync")
            syncs.append(json);
    }
    // The pass after start and a plain "sync" take the account's devices:
    // only this one.
    ASSERT_EQ(syncs.size(), 2);
    EXPECT_EQ(syncs[0]["result"]["kind"], "noOtherDevices");
    // The forced pass has exactly one target, d8, and cannot reach it, hence one device offline
    // and the kind "allOffline".
    EXPECT_EQ(syncs[1]["result"]["kind"], "allOffline");
    EXPECT_EQ(syncs[1]["result"]["offline"], 1);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0]["info"]["kind"], "noOtherDevices");
    EXPECT_EQ(events[1]["info"], syncs[1]["result"]);
    EXPECT_TRUE(events[1]["errors"].is_array());
    // The forced device is remembered as JSON text, and the comparison is on the exact string.
    EXPECT_EQ(pref(QStringLiteral("fs_peer_devices")), "[\"d8\"]");
}

TEST_F(DevtoolFsNodeTest, AnotherSlotNamesTheRootItCollidesWith)
{
    const QString root = dir.filePath(QStringLiteral("R"));
    // This run has to end first: the second slot learns of the root from the preference file.
    node(legacySlot(), "set-root " + root.toUtf8() + "\nquit\n");
    const QString second =
        runDevtool(prefsArgs() + QStringList{QStringLiteral("slots"), QStringLiteral("add")}, {}, env).out.trimmed();
    // end of input ends the node as "quit" does
    const auto lines = node(second, "set-root " + root.toUtf8() + "/Inner\n");
    // A folder inside another slot's root collides just as the same folder would. The error names
    // the root already taken, R, and not the R/Inner that was asked for.
    const auto reply = replies(lines, "set-root");
    ASSERT_EQ(reply.size(), 1);
    EXPECT_FALSE(reply[0]["ok"].get<bool>());
    EXPECT_EQ(QString::fromStdString(reply[0]["error"].get<std::string>()),
              QStringLiteral("FolderRootConflict(") + root + QLatin1Char(')'));
}

TEST_F(DevtoolFsNodeTest, SyncCommands)
{
    const QString root = dir.filePath(QStringLiteral("R"));
    const QString slot = legacySlot();
    // Two arguments are bad on purpose, "maybe" and -1. Each is refused in its own reply, and the
    // commands after it still run.
    const QByteArray input = "set-port " + QByteArray::number(test::freeLoopbackPort()) + "\nset-root " +
                             root.toUtf8() +
                             "\nstart\nsync-enabled off\nsync-enabled maybe\nset-autooff 5\nset-autooff -1\n"
                             "rescan\nreset-sync\nsync-enabled on\nquit\n";
    const auto lines = node(slot, input);

    const auto off = replies(lines, "sync-enabled");
    // Replies follow the script: off, maybe, on. The last one decides what the preference holds at
    // the end.
    ASSERT_EQ(off.size(), 3);
    EXPECT_FALSE(off[0]["result"]["syncEnabled"].get<bool>());
    EXPECT_FALSE(off[1]["ok"].get<bool>()) << "on|off only";
    EXPECT_TRUE(off[2]["result"]["syncEnabled"].get<bool>());
    const auto autoOff = replies(lines, "set-autooff");
    ASSERT_EQ(autoOff.size(), 2);
    EXPECT_EQ(autoOff[0]["result"]["config"]["remoteAutoOffMinutes"], 5);
    EXPECT_FALSE(autoOff[1]["ok"].get<bool>());
    // Both commands come while sync is off, and both must still succeed and report a running
    // server.
    for (const char* verb : {"rescan", "reset-sync"}) {
        const auto reply = replies(lines, verb);
        ASSERT_EQ(reply.size(), 1) << verb;
        EXPECT_TRUE(reply[0]["ok"].get<bool>()) << verb;
        EXPECT_TRUE(reply[0]["result"]["running"].get<bool>()) << verb;
    }
    EXPECT_EQ(pref(QStringLiteral("fs_sync_devices")), QStringLiteral("true"));
}

// A slot without a root never starts: the kicks follow the retry ladder.
TEST_F(DevtoolFsNodeTest, AutostartKicksOnTheLadder)
{
    const QString slot = legacySlot();
    QProcess process;
    process.setProcessEnvironment(env);
    // The path is relative to the working directory, so the test has to run from the folder that
    // holds bin.
    process.setProgram(QDir::current().filePath(QStringLiteral("bin/orbvane-devtool")));
    // With --autostart there is no --slot; the account argument carries the slot itself, as
    // SLOT=FILE.
    process.setArguments(
        prefsArgs() + QStringList{QStringLiteral("fs-node"), QStringLiteral("--autostart"), QStringLiteral("--account"),
                                  slot + QLatin1Char('=') + dir.filePath(QStringLiteral("account.json"))});
    process.start();
    ASSERT_TRUE(process.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    QList<qint64> kicks;
    QByteArray buffered;
    // Ends after three kicks, or when the node prints nothing for 30 seconds.
    while (kicks.size() < 3 && process.waitForReadyRead(30'000)) {
        buffered += process.readAllStandardOutput();
        qsizetype end;
        // One read may bring half a line or several lines. Only complete lines are cut off and
        // parsed; the rest waits in the buffer for the next read.
        while ((end = buffered.indexOf('\n')) >= 0) {
            const auto line = Json::parse(buffered.left(end).toStdString());
            buffered.remove(0, end + 1);
            if (line.value("event", "") != "kick")
                continue;
            EXPECT_FALSE(line["settled"].get<bool>());
            kicks.append(clock.elapsed());
        }
    }
    // The node is stopped before the number of kicks is asserted, so too few kicks do not leave a
    // child running.
    process.write("quit\n");
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(30'000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    ASSERT_EQ(kicks.size(), 3);
    // Timers never fire early, but the lines are timed as this side reads
    // them: on a loaded machine one read can come late and shorten the next
    // gap, so each gap is allowed half a second of that.
    EXPECT_GE(kicks[1] - kicks[0], 1'500);
    // With the half second added back, the bounds stand for gaps of 2 s and 3 s, and the one below
    // for the 5 s of both together.
    EXPECT_GE(kicks[2] - kicks[1], 2'500);
    EXPECT_GE(kicks[2] - kicks[0], 4'500);
}

// Before the start there is no relay agent, so no bridge manager either.
TEST_F(DevtoolFsNodeTest, ASlotWithoutAnAgentHasNoBridges)
{
    const QString slot = legacySlot();
    // The script has no "start", which is the state under test. The address given with --ice-local
    // is still stored, as the preference read below shows.
    const auto lines = node(slot, "p2p state\np2p bridge d2\np2p bogus\nquit\n",
                            {QStringLiteral("--ice-local"), QStringLiteral("127.0.0.1")});
    const auto state = replies(lines, "p2p");
    ASSERT_EQ(state.size(), 3);
    // ordered_json keeps its keys in order and compares them in order, so this also fixes that
    // "available" comes before "peers".
    EXPECT_EQ(state[0]["result"], Json::parse(R"({"available":false,"peers":[]})"));
    // A peer without a bridge is an ordinary answer with a null authority, while an unknown p2p
    // word is an error.
    EXPECT_EQ(state[1]["result"], Json::parse(R"({"authority":null})"));
    EXPECT_FALSE(state[2]["ok"].get<bool>());
    EXPECT_TRUE(pref(QStringLiteral("orbvane.p2p.ice_local_addresses.v1")).contains(QStringLiteral("127.0.0.1")));

    // Called directly because node() expects exit code 0. "lo" is an interface name, and the
    // option takes addresses only.
    const auto refused =
        runDevtool(prefsArgs() + QStringList{QStringLiteral("fs-node"), QStringLiteral("--slot"), slot,
                                             QStringLiteral("--account"), dir.filePath(QStringLiteral("account.json")),
                                             QStringLiteral("--ice-local"), QStringLiteral("lo")},
                   "quit\n", env);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("--ice-local: not an address: lo"))) << refused.err.toStdString();
}

} // namespace
} // namespace orbvane::test
