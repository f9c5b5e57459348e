// The file-server controller's folder watch, poll and periodic sync, the
// sync switch, rescan and reset, and the recursive folder watcher itself.
#include "core/files/folder_index.h"
#include "core/fileserver/file_server_controller.h"
#include "core/fileserver/folder_watcher.h"
#include "core/storage/preference_keys.h"
#include "core/storage/routing_repository.h"
#include "core/util/manual_timer_source.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/raw_http_client.h"
#include "tests/support/run_task.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace orbvane {
namespace {

using test::CoreServicesFixture;
using test::runTask;
using test::TempDir;

// Drives the file-server controller on a manual clock and counts the sync passes it asks for.
// Timers fire only through `timers.advance()`, while folder events and scans arrive over the real
// event loop, so the tests alternate: advance the clock, then wait with qWaitFor until the next
// timer is set. `started()` brings a controller to a running server with its first poll pending;
// from there events, polls and the periodic timer lead to `syncRequests()`. The FolderWatcherTest
// cases use the recursive watcher directly, with real folders and no controller.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Looks for a timer of exactly this delay. The debounce, poll and periodic delays all differ, so
// the number alone tells which timer is pending.
bool hasDelay(const ManualTimerSource& timers, qint64 ms)
{
    const auto delays = timers.pendingDelays();
    return std::find(delays.begin(), delays.end(), ms) != delays.end();
}

constexpr qint64 kPeriodicMs = 120'000;
constexpr qint64 kDebounceMs = 1'500;
constexpr qint64 kFirstPollMs = 4'000;

class FolderWatchTest : public ::testing::Test {
protected:
    FolderWatchTest() : timers(fixture.clock())
    {
        home.set("HOME", homeDir.path().toUtf8());
        services().reconcileSlots();
        legacyId = routing().getOrCreateClientId();
    }

    CoreServices& services() { return fixture.services(); }
    RoutingRepository& routing() { return services().routing(); }
    PreferenceStore& prefs() { return services().preferences(); }

    // Each call builds a new controller over the shared services, so values stored before the call
    // are what it starts from. A watch limit of 0 denies it every watch; without a value no limit
    // is given.
    std::unique_ptr<FileServerController> controller(const QString& slotId,
                                                     std::optional<int> watchLimit = std::nullopt)
    {
        FileServerControllerDeps deps{
            .routing = routing(),
            .keychain = services().keychain(),
            .executors = services().executors(),
            .hashCache = services().hashCache(),
            .stateDir = services().paths().stateDir(),
            .bindAddress = QHostAddress(QHostAddress::LocalHost),
            .clock = fixture.clock(),
            .timers = timers,
            .fdExhaustion = services().fdExhaustion(),
            .random = services().random(),
            .http = services().http(),
            .folderWatchLimit = watchLimit,
        };
        auto made = std::make_unique<FileServerController>(std::move(deps), slotId);
        runTask(made->ready());
        return made;
    }

    // A started server over a fresh root, with the first poll scheduled.
    std::unique_ptr<FileServerController> started(const QString& slotId, std::optional<int> watchLimit = std::nullopt)
    {
        auto ctrl = controller(slotId, watchLimit);
        runTask(ctrl->setRoot(root));
        // Binding to port 0 finds a free port number. The probe closes before the server starts,
        // which needs that port; a fixed number, unlike 0, also stays the same over a restart.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const int port = probe.serverPort();
        probe.close();
        runTask(ctrl->setPort(port));
        runTask(ctrl->start());
        EXPECT_TRUE(ctrl->state().running) << ctrl->state().error.value_or(QString()).toStdString();
        // The first poll is set from the event loop. Moving the clock before it is there would
        // shift all later times, so tests may advance only after this wait, which lasts up to 20 s
        // of real time.
        EXPECT_TRUE(QTest::qWaitFor([&] { return hasDelay(timers, kFirstPollMs); }, 20'000));
        return ctrl;
    }

    CoreServicesFixture fixture;
    ManualTimerSource timers;
    TempDir homeDir;
    TempDir dataDir;
    test::ScopedEnv home;
    QString legacyId;
    // Only the path: tests that serve it create the folder first. It is built from `dataDir`,
    // which must stay declared above.
    QString root = dataDir.path() + QStringLiteral("/root");
};

// --- periodic sync ---------------------------------------------------------------

TEST_F(FolderWatchTest, PeriodicPassEvery120sWhileTheServerRuns)
{
    QDir().mkpath(root);
    auto ctrl = started(legacyId);
    // 1 ms before the period is up there is no pass, at 120,000 ms comes the first and at 240,000
    // ms the second. The 4 s poll falls due on the way, but over an empty folder it asks for none.
    timers.advance(kPeriodicMs - 1);
    EXPECT_EQ(ctrl->syncRequests(), 0);
    timers.advance(1);
    EXPECT_EQ(ctrl->syncRequests(), 1);
    timers.advance(kPeriodicMs);
    EXPECT_EQ(ctrl->syncRequests(), 2);

    runTask(ctrl->stop());
    EXPECT_TRUE(timers.pendingDelays().empty()) << "no poll, debounce or periodic timer after a stop";
    timers.advance(kPeriodicMs);
    EXPECT_EQ(ctrl->syncRequests(), 2);
}

// --- folder events ---------------------------------------------------------------

TEST_F(FolderWatchTest, BurstOfEventsGivesOnePassAfterItsLastEvent)
{
    QDir().mkpath(root);
    auto ctrl = started(legacyId);
    EXPECT_GE(ctrl->folderWatchCount(), 1);

    writeFile(root + "/a.txt", "a");
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasDelay(timers, kDebounceMs); }, 20'000));
    timers.advance(1'000);
    writeFile(root + "/b.txt", "b");
    // The debounce starts over with the second event.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasDelay(timers, kDebounceMs); }, 20'000));
    // This makes 2,499 ms since the first event and 1,499 ms since the second: without the restart
    // of the debounce the pass would have come by now. The whole test stays at 2.5 s, before the
    // first poll, so the pass can come only from the events.
    timers.advance(kDebounceMs - 1);
    EXPECT_EQ(ctrl->syncRequests(), 0);
    timers.advance(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ctrl->syncRequests() == 1; }, 20'000));
    QCoreApplication::processEvents();
    EXPECT_EQ(ctrl->syncRequests(), 1);
}

TEST_F(FolderWatchTest, SyncOffStopsWatchAndPollUntilSwitchedOn)
{
    QDir().mkpath(root);
    auto ctrl = started(legacyId);

    runTask(ctrl->setSyncEnabled(false));
    EXPECT_FALSE(ctrl->state().syncEnabled);
    EXPECT_FALSE(routing().slotValue(prefkeys::kFsSyncDevices, legacyId));
    EXPECT_EQ(ctrl->folderWatchCount(), 0);
    // The relay health tick runs while remote access is on, sync or not.
    EXPECT_EQ(timers.pendingDelays(), (std::vector<qint64>{60'000, kPeriodicMs}))
        << "only the health tick and the periodic timer are left";
    writeFile(root + "/a.txt", "a");
    // Ten poll rounds make 40 s, which is less than both the 60 s and the 120 s timers left, so a
    // pass could come only from a watch or poll still alive.
    timers.advance(kFirstPollMs * 10);
    QCoreApplication::processEvents();
    EXPECT_EQ(ctrl->syncRequests(), 0);
    EXPECT_TRUE(ctrl->state().running) << "the server keeps running";

    runTask(ctrl->setSyncEnabled(true));
    EXPECT_GE(ctrl->folderWatchCount(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasDelay(timers, kFirstPollMs); }, 20'000));
}

// Other devices reach this one over the LAN, a tunnel or a bridge as well,
// not only through the relay that is told the flag.
TEST_F(FolderWatchTest, SyncOffRefusesTheIndexToOtherDevices)
{
    QDir().mkpath(root);
    runTask(routing().setSlotValue(prefkeys::kFsDeviceKey, legacyId, QStringLiteral("d1")));
    auto ctrl = started(legacyId);
    const auto& config = ctrl->state().config;
    const QList<QPair<QByteArray, QByteArray>> auth{
        {"Authorization", test::basicAuth(config.username.toUtf8(), config.password.toUtf8())}};
    const auto port = quint16(ctrl->state().boundPort);
    // The same request succeeds first, so the 403 below comes from the switch and not from the
    // login.
    EXPECT_EQ(test::rawRequest(port, "GET", "/?syncindex=1", auth).status, 200);

    runTask(ctrl->setSyncEnabled(false));
    EXPECT_EQ(test::rawRequest(port, "GET", "/?syncindex=1", auth).status, 403);
    EXPECT_EQ(test::rawRequest(port, "GET", "/?syncindex=1&ver=1", auth).status, 403);

    // A restart binds the server again, so from here on the port is read anew from the state.
    runTask(ctrl->restart());
    EXPECT_EQ(test::rawRequest(quint16(ctrl->state().boundPort), "GET", "/?syncindex=1", auth).status, 403)
        << "a restart keeps the switch";
    runTask(ctrl->setSyncEnabled(true));
    EXPECT_EQ(test::rawRequest(quint16(ctrl->state().boundPort), "GET", "/?syncindex=1", auth).status, 200);
}

// The stored value is off before the controller is made, so switching on is a real change. The
// flag is taken, but watch and timers belong to a running server and do not start with it.
TEST_F(FolderWatchTest, SyncSwitchedOnWhileStoppedStartsNoWatch)
{
    QDir().mkpath(root);
    runTask(routing().setSlotValue(prefkeys::kFsSyncDevices, legacyId, false));
    auto ctrl = controller(legacyId);
    runTask(ctrl->setRoot(root));
    runTask(ctrl->setSyncEnabled(true));
    EXPECT_TRUE(ctrl->state().syncEnabled);
    EXPECT_EQ(ctrl->folderWatchCount(), 0);
    EXPECT_TRUE(timers.pendingDelays().empty());
}

// --- poll ------------------------------------------------------------------------

TEST_F(FolderWatchTest, PollRunsAgainAfterEachRound)
{
    QDir().mkpath(root);
    auto ctrl = started(legacyId);
    for (int round = 0; round < 3; ++round) {
        // Fires the pending poll and uses up its timer, so a 4 s timer seen afterwards is a new
        // one, set by the round that just ran.
        timers.advance(kFirstPollMs);
        EXPECT_TRUE(QTest::qWaitFor([&] { return hasDelay(timers, kFirstPollMs); }, 20'000)) << round;
    }
}

// With no watch to be had (inotify failing or "max_user_watches" used up)
// the poll alone finds the changes, round after round: each round's poll
// comes at most 4 s after the one before, as the scan takes no time here.
TEST_F(FolderWatchTest, PollAloneDrivesPassesWhenNoWatchCanBeHad)
{
    QDir().mkpath(root);
    runTask(routing().setSlotValue(prefkeys::kFsDeviceKey, legacyId, QStringLiteral("d1")));
    auto ctrl = started(legacyId, 0);
    EXPECT_EQ(ctrl->folderWatchCount(), 0);

    const char* const files[] = {"/a.txt", "/b.txt"};
    int passes = 0;
    // Clock time since the last poll fired. The first poll comes at 4,000 ms and its debounce ends
    // at 5,500; then 4,000 - 1,500 = 2,500 ms more reach the second poll at 8,000, and its pass
    // comes at 9,500.
    qint64 sinceLastPoll = 0;
    for (const char* file : files) {
        writeFile(root + file, "x");
        QCoreApplication::processEvents();
        EXPECT_FALSE(hasDelay(timers, kDebounceMs)) << file << ": nothing but the poll may notice";
        timers.advance(kFirstPollMs - sinceLastPoll);
        ASSERT_TRUE(QTest::qWaitFor([&] { return hasDelay(timers, kDebounceMs); }, 20'000)) << file;
        // The poll times itself on the test's clock too: the clock moves on
        // only once the poll has set its next turn.
        ASSERT_TRUE(QTest::qWaitFor([&] { return hasDelay(timers, kFirstPollMs); }, 20'000)) << file;
        timers.advance(kDebounceMs);
        sinceLastPoll = kDebounceMs;
        EXPECT_TRUE(QTest::qWaitFor([&] { return ctrl->syncRequests() == passes + 1; }, 20'000)) << file;
        ++passes;
    }
}

// --- rescan and reset ------------------------------------------------------------

TEST_F(FolderWatchTest, RescanForgetsOnlyThisSlotsVersionShortcuts)
{
    const QString other = runTask(services().addAccountSlot());
    // The other slot's key begins with the same text as this slot's own `fs_sync_rver_d7` and
    // differs only by its suffix, so clearing by prefix alone would take it along.
    const QString otherScoped = QStringLiteral("fs_sync_rver_d7") + slotSuffix(other);
    runTask(prefs().setInt("fs_sync_rver_d7", 5));
    runTask(prefs().setInt("fs_sync_lver_d7", 6));
    runTask(prefs().setInt("fs_sync_ver_d7", 7));
    runTask(prefs().setInt(otherScoped, 8));

    auto legacy = controller(legacyId);
    runTask(legacy->rescanAll());
    EXPECT_FALSE(prefs().contains("fs_sync_rver_d7"));
    EXPECT_FALSE(prefs().contains("fs_sync_lver_d7"));
    EXPECT_TRUE(prefs().contains("fs_sync_ver_d7")) << "a rescan keeps the sync versions";
    EXPECT_TRUE(prefs().contains(otherScoped)) << "another slot's key";
    EXPECT_EQ(legacy->syncRequests(), 1);

    auto second = controller(other);
    runTask(second->rescanAll());
    EXPECT_FALSE(prefs().contains(otherScoped));
}

// A reset and a rescan clear different records: the rescan above drops `rver` and `lver` and keeps
// `ver`, the reset drops `ver`, `lver` and the manifest and keeps `rver`. The running server
// restarts on the port it had.
TEST_F(FolderWatchTest, ResetClearsTheIndexAndSyncRecordsAndRestarts)
{
    QDir().mkpath(root);
    writeFile(root + "/a.txt", "a");
    runTask(routing().setSlotValue(prefkeys::kFsDeviceKey, legacyId, QStringLiteral("d1")));
    runTask(routing().setSlotValue(prefkeys::kFsIndexMigrated, legacyId, true));
    runTask(prefs().setInt("fs_sync_ver_d2", 3));
    runTask(prefs().setInt("fs_sync_lver_d2", 4));
    runTask(prefs().setInt("fs_sync_rver_d2", 5));
    runTask(prefs().setStringList("fs_sync_manifest_d2", {"a.txt"}));
    auto ctrl = started(legacyId);
    const int port = ctrl->state().boundPort;

    runTask(ctrl->resetSyncIndex());
    EXPECT_FALSE(prefs().contains("fs_sync_ver_d2"));
    EXPECT_FALSE(prefs().contains("fs_sync_lver_d2"));
    EXPECT_FALSE(prefs().contains("fs_sync_manifest_d2"));
    EXPECT_TRUE(prefs().contains("fs_sync_rver_d2"));
    EXPECT_TRUE(ctrl->state().running);
    EXPECT_EQ(ctrl->state().boundPort, port);
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasDelay(timers, kFirstPollMs); }, 20'000))
        << "the restart brings the watch back";
}

// --- the watcher -----------------------------------------------------------------

class FolderWatcherTest : public ::testing::Test {
protected:
    // The trash is there before a watcher starts, so tests can move folders into it and see that
    // it gets no watch.
    FolderWatcherTest() { QDir().mkpath(trash); }

    // Every reported path until `last` arrives.
    QStringList reportsUntil(FolderWatcher& watcher, const QString& last, const std::function<void()>& act)
    {
        QStringList seen;
        // Connected before `act` runs, so no report is missed. The lambda refers to the local
        // `seen`, hence the disconnect before returning. `last` serves as an end mark: what was
        // queued ahead of it has arrived by then.
        const auto connection = QObject::connect(&watcher, &FolderWatcher::changed, &watcher,
                                                 [&](const QString& path) { seen.append(path); });
        act();
        EXPECT_TRUE(QTest::qWaitFor([&] { return seen.contains(last); }, 20'000)) << last.toStdString();
        QObject::disconnect(connection);
        return seen;
    }

    TempDir dir;
    QString root = dir.path();
    QString trash = dir.path() + QStringLiteral("/Корзина");
};

TEST_F(FolderWatcherTest, TrashEventsAreDropped)
{
    FolderWatcher watcher(root, trash);
    ASSERT_TRUE(watcher.start());
    // One inotify queue keeps the order: the trash write came first.
    const QStringList seen = reportsUntil(watcher, root + "/next.txt", [&] {
        writeFile(trash + "/old.txt", "x");
        writeFile(root + "/next.txt", "y");
    });
    for (const auto& path : seen)
        EXPECT_FALSE(path.startsWith(trash)) << path.toStdString();
}

// Deleting a folder moves it into the trash; its old watches must not
// report what happens to it there under its former path.
TEST_F(FolderWatcherTest, FolderMovedIntoTheTrashIsNoLongerReported)
{
    QDir().mkpath(root + "/gone");
    FolderWatcher watcher(root, trash);
    ASSERT_TRUE(watcher.start());
    reportsUntil(watcher, root + "/gone", [&] { ASSERT_TRUE(QDir().rename(root + "/gone", trash + "/gone")); });
    // An inotify watch follows the folder and not its path, so it would outlive the move; the
    // count of 1 shows that only the root is still watched.
    EXPECT_EQ(watcher.watchCount(), 1);
    const QStringList seen = reportsUntil(watcher, root + "/next.txt", [&] {
        writeFile(trash + "/gone/x.txt", "x");
        writeFile(root + "/next.txt", "y");
    });
    for (const auto& path : seen)
        EXPECT_FALSE(path.startsWith(root + "/gone")) << path.toStdString();
}

TEST_F(FolderWatcherTest, NewFoldersAreWatchedWithWhatTheyHold)
{
    QDir().mkpath(root + "/old/deep");
    FolderWatcher watcher(root, trash);
    ASSERT_TRUE(watcher.start());
    EXPECT_EQ(watcher.watchCount(), 3) << "root, old, old/deep; not the trash";

    reportsUntil(watcher, root + "/old/deep/a.txt", [&] { writeFile(root + "/old/deep/a.txt", "a"); });
    // The folder's own report is awaited before b.txt is written, so the report of b.txt must come
    // from a watch added after start().
    reportsUntil(watcher, root + "/new", [&] { QDir().mkpath(root + "/new"); });
    reportsUntil(watcher, root + "/new/b.txt", [&] { writeFile(root + "/new/b.txt", "b"); });
}

TEST_F(FolderWatcherTest, AWatchLimitTooSmallForTheTreeWatchesNothing)
{
    QDir().mkpath(root + "/a/b");
    struct Case {
        int limit;
        bool started;
        int watches;
    };
    // The tree needs 3 watches: the root, a and a/b, not the trash. With 2 the watcher keeps none
    // at all and start() returns false, so a caller does not rely on a tree watched in part; 3 is
    // just enough.
    const Case cases[] = {{0, false, 0}, {2, false, 0}, {3, true, 3}};
    for (const auto& c : cases) {
        FolderWatcher watcher(root, trash, c.limit);
        EXPECT_EQ(watcher.start(), c.started) << c.limit;
        EXPECT_EQ(watcher.watchCount(), c.watches) << c.limit;
    }
}

TEST_F(FolderWatcherTest, MissingRootCannotBeWatched)
{
    FolderWatcher watcher(root + "/missing", trash);
    EXPECT_FALSE(watcher.start());
    EXPECT_EQ(watcher.watchCount(), 0);
}

} // namespace
} // namespace orbvane
