// The indexed sync pass between devices, each a WebDAV server over its own
// folder and index in this process, on a fixed clock.
#include "core/concurrency/executors.h"
#include "core/files/file_hash_cache.h"
#include "core/files/file_trash.h"
#include "core/files/folder_index.h"
#include "core/files/global_index.h"
#include "core/fileserver/indexed_sync_service.h"
#include "core/http/http_request.h"
#include "core/http/http_response.h"
#include "core/net/http_client.h"
#include "core/util/clock.h"
#include "core/webdav/webdav_dav_client.h"
#include "core/webdav/webdav_server.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace orbvane::test {
namespace {

// Checks the indexed sync in two steps: first the rules of GlobalIndex that choose a winner per
// path, then whole passes between three devices. Each device has a folder, a FolderIndex and, once
// served, a WebDavServer. `pass()` serves the peers, which rescans them, fetches their indexes and
// lets the target pull; a peer learns of the outcome only in a pass of its own, so convergence
// takes passes in both directions. Indexes, services and trashes share one manual clock, while
// file times are set by hand around `t0`.
constexpr qint64 kHour = 3600 * 1000;

// For a deletion the time argument becomes `deletedAtMs`, and the file time stays 0 and the hash
// empty, so a table row gives the time of the last action in one place. Live entries share the
// hash `h` by default and differ only in version and time.
IndexEntry entry(const QString& path, VersionVector version, qint64 mtimeMs, bool deleted = false,
                 const QString& hash = QStringLiteral("h"))
{
    IndexEntry e;
    e.path = path;
    e.version = std::move(version);
    e.mtimeMs = deleted ? 0 : mtimeMs;
    e.deletedAtMs = deleted ? mtimeMs : 0;
    e.deleted = deleted;
    e.hash = deleted ? QString() : hash;
    return e;
}

// --- choosing winners ------------------------------------------------------

TEST(GlobalIndexRules, WhoWins)
{
    struct Case {
        const char* what;
        IndexEntry a;
        QString devA;
        IndexEntry b;
        QString devB;
        bool aWins;
    };
    // A vector that covers the other wins whatever the times: `{a:2}` beats `{a:1}` even with time
    // 1 against 9. `{a:1}` and `{b:1}` are concurrent, so the later edit or deletion counts, and
    // at equal times the greater device key, here `b` over `a`. Equal vectors go to the greater
    // key as well.
    const Case cases[] = {
        {"newer vector", entry("f", {{"a", 2}}, 1), "a", entry("f", {{"a", 1}}, 9), "b", true},
        {"older vector", entry("f", {{"a", 1}}, 9), "b", entry("f", {{"a", 2}}, 1), "a", false},
        {"equal: greater key", entry("f", {{"a", 1}}, 1), "b", entry("f", {{"a", 1}}, 1), "a", true},
        {"equal: smaller key", entry("f", {{"a", 1}}, 1), "a", entry("f", {{"a", 1}}, 1), "b", false},
        {"concurrent: later edit", entry("f", {{"a", 1}}, 5), "a", entry("f", {{"b", 1}}, 4), "b", true},
        {"concurrent: earlier edit", entry("f", {{"a", 1}}, 4), "z", entry("f", {{"b", 1}}, 5), "b", false},
        {"concurrent: tie to greater key", entry("f", {{"a", 1}}, 5), "b", entry("f", {{"b", 1}}, 5), "a", true},
        {"concurrent: later deletion", entry("f", {{"a", 1}}, 6, true), "a", entry("f", {{"b", 1}}, 5), "b", true},
        {"concurrent: edit after deletion", entry("f", {{"a", 1}}, 6, true), "a", entry("f", {{"b", 1}}, 7), "b",
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GlobalIndex::aWinsGlobal(c.a, c.devA, c.b, c.devB), c.aWins) << c.what;
    }
    EXPECT_TRUE(GlobalIndex::laterActionWins(entry("f", {}, 5), "a", entry("f", {}, 5, true), "b") == false);
}

TEST(GlobalIndexRules, ComputeAndNeeds)
{
    IndexEntryMap local;
    local.put(entry("same", {{"me", 1}}, 1));
    local.put(entry("mine", {{"me", 2}}, 1));
    local.put(entry("theirs", {{"me", 1}}, 1));
    IndexEntryMap peer;
    peer.put(entry("same", {{"me", 1}}, 1));
    peer.put(entry("mine", {{"me", 1}}, 1));
    // Holds all of the local `{me:1}` plus a step of its own, so it is newer than the local entry
    // and not concurrent with it.
    peer.put(entry("theirs", {{"me", 1}, {"p", 1}}, 1));
    peer.put(entry("new", {{"p", 1}}, 1));
    // Paths from a peer that would climb out of the root, be absolute or have empty or dot
    // segments; a backslash and the empty name are among them too.
    for (const char* bad : {"../evil", "a/../../evil", "/abs", "a//b", "./a", "a/.", "back\\slash", ""}) {
        peer.put(entry(QString::fromLatin1(bad), {{"p", 1}}, 1));
    }
    peer.put(entry(QStringLiteral("nul") + QChar(0), {{"p", 1}}, 1));
    const auto global = GlobalIndex::compute("me", local, {{"p", &peer}});
    EXPECT_EQ(global.find("same")->device, "p") << "equal vectors: the greater key";
    EXPECT_EQ(global.find("mine")->device, "me");
    // `same` belongs to `p` in the global view but is not needed: the versions are equal, so there
    // is nothing to fetch.
    QStringList needs;
    for (const auto& need : global.needFor(local, "me")) {
        needs << need.path;
    }
    EXPECT_EQ(needs, (QStringList{"theirs", "new"})) << "unsafe wire paths never become needs";
}

TEST(GlobalIndexRules, ConflictNames)
{
    // The mark goes before the last extension of the file name, and a leading dot does not start
    // one: `x.tar.gz` is split before `.gz`, while `.hidden` and `README` get the mark at the end.
    EXPECT_EQ(IndexedSyncService::conflictNameFor("a/x.txt", "d1"), "a/x.sync-conflict-d1.txt");
    EXPECT_EQ(IndexedSyncService::conflictNameFor("x.tar.gz", "d1"), "x.tar.sync-conflict-d1.gz");
    EXPECT_EQ(IndexedSyncService::conflictNameFor("a/.hidden", "d1"), "a/.hidden.sync-conflict-d1");
    EXPECT_EQ(IndexedSyncService::conflictNameFor("README", "d1"), "README.sync-conflict-d1");
}

// --- passes between servers ------------------------------------------------

struct Device {
    QString key;
    TempDir dir;
    QString root;
    std::shared_ptr<FolderIndex> index;
    // Empty until serve() is called. Declared last, so it is destroyed before the index and the
    // folder it serves.
    std::unique_ptr<WebDavServer> server;
};

class IndexedSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order of the keys matters to the tests: at equal times the greater one wins, so d2
        // beats d1.
        for (const char* key : {"d1", "d2", "d3"}) {
            auto device = std::make_unique<Device>();
            device->key = QString::fromLatin1(key);
            device->root = device->dir.filePath(QStringLiteral("share"));
            QDir().mkpath(device->root);
            devices.push_back(std::move(device));
        }
        for (auto& device : devices) {
            openIndex(*device);
        }
    }
    void TearDown() override
    {
        for (auto& device : devices) {
            if (device->server) {
                runTask(device->server->stop());
            }
        }
    }
    // The index runs on the manual clock, so a test decides which file times lie in the future. It
    // is loaded once here, before the first scan.
    void openIndex(Device& device)
    {
        FolderIndex::Options options;
        options.stateDir = state.path();
        options.clock = &clock;
        device.index = std::make_shared<FolderIndex>(device.key, device.root, hashCache, options);
        runTask(device.index->load());
    }
    // Replaces a server already running, so each call binds anew and callers must build the
    // address afterwards. The closing scan is what takes files written or removed directly on disk
    // into the index that peers then fetch.
    void serve(Device& device)
    {
        if (device.server) {
            runTask(device.server->stop());
        }
        device.server = std::make_unique<WebDavServer>(executors, hashCache);
        auto& config = device.server->config();
        config.root = device.root;
        config.user = QStringLiteral("u");
        config.password = QStringLiteral("p");
        config.port = 0;
        config.bindAddress = QHostAddress::LocalHost;
        config.index = device.index;
        runTask(device.server->start());
        runTask(device.index->scan());
    }
    Device& d(int i) { return *devices[i - 1]; }
    void write(Device& device, const QString& path, const QByteArray& content, qint64 mtimeMs)
    {
        const QString file = device.root + QLatin1Char('/') + path;
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
        // The content is flushed first, as a write at close would replace the time set next.
        out.flush();
        out.setFileTime(QDateTime::fromMSecsSinceEpoch(mtimeMs), QFileDevice::FileModificationTime);
    }
    QByteArray read(Device& device, const QString& path)
    {
        QFile in(device.root + QLatin1Char('/') + path);
        in.open(QIODevice::ReadOnly);
        return in.readAll();
    }
    bool exists(Device& device, const QString& path)
    {
        return QFileInfo::exists(device.root + QLatin1Char('/') + path);
    }
    // One pass of `target` against the servers of `peers`.
    IndexedSyncResult pass(Device& target, std::vector<int> peers, bool joinPending = false)
    {
        std::vector<GlobalPeer> globalPeers;
        for (int i : peers) {
            // Serving rescans the peer, so the index fetched below is a snapshot of its folder at
            // this moment. The target is not served; its own folder is scanned by syncGlobal().
            serve(d(i));
            const QUrl base(QStringLiteral("http://127.0.0.1:%1/").arg(d(i).server->boundPort()));
            auto index = runTask(client.fetchIndex(base));
            EXPECT_TRUE(index);
            globalPeers.push_back(GlobalPeer{d(i).key, *index, &client, base});
        }
        // A new service for each pass: what lasts from one pass to the next lies in the folders
        // and the index. The trash gets the same clock as the index.
        IndexedSyncService service(joinPending, *target.index, hashCache, FileTrash(target.root, 3, &clock), &clock);
        return runTask(service.syncGlobal(target.root, {}, globalPeers));
    }
    // The pass failed on PATH alone, and its line says which.
    static void expectOnlyFailure(const IndexedSyncResult& result, const QString& path)
    {
        EXPECT_EQ(result.failed, 1);
        ASSERT_EQ(result.failureLines.size(), 1);
        EXPECT_TRUE(result.failureLines[0].startsWith(path + QStringLiteral(": ")))
            << result.failureLines[0].toStdString();
    }
    QStringList trashed(Device& device)
    {
        QStringList names;
        QDirIterator it(device.root + QStringLiteral("/Корзина"), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            names << it.fileName();
        }
        return names;
    }

    const qint64 t0 = QDateTime::currentMSecsSinceEpoch() - 10 * kHour;
    // The clock stands an hour ahead of real time, so times the system itself gives to files
    // during a test lie in its past. `t0` is about eleven hours before it, which leaves room for
    // edits at `t0` plus some seconds.
    ManualClock clock{QDateTime::currentMSecsSinceEpoch() + kHour};
    TempDir state;
    Executors executors;
    FileHashCache hashCache{state.path(), executors};
    HttpClient http;
    WebDavDavClient client{http, executors, QStringLiteral("u"), QStringLiteral("p"),
                           WebDavDavClient::Options{.isSyncClient = true, .requestHash = false, .slotAddr = {}}};
    std::vector<std::unique_ptr<Device>> devices;
};

TEST_F(IndexedSync, PullsTreesOfTwoPeersAndCarriesDeletionsToTheTrash)
{
    write(d(1), "a/one.txt", "one", t0);
    write(d(1), "empty/.keep", "", t0);
    write(d(2), "b/two.txt", "two", t0);
    QDir().mkpath(d(2).root + QStringLiteral("/emptydir"));
    auto result = pass(d(3), {1, 2});
    EXPECT_EQ(result.downloaded, 2);
    EXPECT_EQ(result.failed, 0) << result.failureLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(read(d(3), "a/one.txt"), "one");
    EXPECT_EQ(read(d(3), "b/two.txt"), "two");
    EXPECT_TRUE(QFileInfo(d(3).root + QStringLiteral("/emptydir")).isDir());
    EXPECT_FALSE(exists(d(3), "empty/.keep")) << "hidden names are not synced";

    // d1 learns d3 has the same content: nothing to do but merge vectors.
    result = pass(d(1), {3});
    EXPECT_EQ(result.downloaded, 1) << "d1 takes b/two.txt from d3";

    QFile::remove(d(1).root + QStringLiteral("/a/one.txt"));
    // Moves the clock past the last scan, so that the next one, run when pass() serves d1, finds
    // the deletion at a later time than what went before.
    clock.advance(1000);
    result = pass(d(3), {1, 2});
    EXPECT_EQ(result.deleted, 1);
    EXPECT_FALSE(exists(d(3), "a/one.txt"));
    EXPECT_EQ(trashed(d(3)).size(), 1);
    EXPECT_TRUE(trashed(d(3))[0].startsWith(QStringLiteral("one~")));

    result = pass(d(3), {1, 2});
    EXPECT_EQ(result, IndexedSyncResult{}) << "a converged pass does nothing";
}

TEST_F(IndexedSync, ConcurrentEditsLaterTimeWinsLoserKeepsACopy)
{
    write(d(1), "x.txt", "base", t0);
    pass(d(2), {1});
    // Both devices start from the same version of x.txt, so these edits give vectors of which
    // neither covers the other. The one on d2 is 3 s later and wins; d1 keeps its own content as a
    // copy and takes the download.
    write(d(1), "x.txt", "from d1", t0 + 2000);
    write(d(2), "x.txt", "from d2, later", t0 + 5000);
    auto result = pass(d(1), {2});
    EXPECT_EQ(result.conflicts, 1);
    EXPECT_EQ(result.downloaded, 1);
    EXPECT_EQ(read(d(1), "x.txt"), "from d2, later");
    EXPECT_EQ(read(d(1), "x.sync-conflict-d1.txt"), "from d1");
    result = pass(d(2), {1});
    EXPECT_EQ(result.conflicts, 0) << "the winner keeps its content";
    EXPECT_EQ(read(d(2), "x.txt"), "from d2, later");
    EXPECT_EQ(read(d(2), "x.sync-conflict-d1.txt"), "from d1") << "the copy travels like any file";
}

// A second conflict on the same file keeps the first copy: it moves to
// the trash instead of being overwritten.
TEST_F(IndexedSync, ASecondConflictKeepsTheFirstCopyInTheTrash)
{
    write(d(1), "x.txt", "base", t0);
    pass(d(2), {1});
    write(d(1), "x.txt", "d1 first", t0 + 2000);
    write(d(2), "x.txt", "d2 first, later", t0 + 5000);
    pass(d(1), {2});
    ASSERT_EQ(read(d(1), "x.sync-conflict-d1.txt"), "d1 first");
    // Brings d2 up to the outcome of the first conflict, so the next two edits again branch from a
    // common version.
    pass(d(2), {1});

    write(d(1), "x.txt", "d1 second", t0 + 8000);
    write(d(2), "x.txt", "d2 second, later", t0 + 9000);
    const auto result = pass(d(1), {2});
    EXPECT_EQ(result.conflicts, 1);
    EXPECT_EQ(read(d(1), "x.sync-conflict-d1.txt"), "d1 second");
    ASSERT_EQ(trashed(d(1)).size(), 1);
    EXPECT_TRUE(trashed(d(1))[0].startsWith(QStringLiteral("x.sync-conflict-d1~")));
}

// An edit the scan could not see (same size, a time past the clock, which
// the index does not take) is not overwritten by an older version's
// successor from a peer: it is kept as a conflict copy first.
TEST_F(IndexedSync, AnEditTheIndexMissedIsKeptAsAConflictCopy)
{
    write(d(1), "f.txt", "v1", t0);
    pass(d(2), {1});
    write(d(1), "f.txt", "v2", t0 + 5000);
    write(d(2), "f.txt", "e2", clock.nowMs() + kHour);
    const auto result = pass(d(2), {1});
    EXPECT_EQ(result.failed, 0) << result.failureLines.join(QLatin1Char('\n')).toStdString();
    // `v2` takes the place although `e2` has the later time: d2's index still stands at `v1`, and
    // d1's version follows on that.
    EXPECT_EQ(read(d(2), "f.txt"), "v2");
    EXPECT_EQ(read(d(2), "f.sync-conflict-d2.txt"), "e2");
    EXPECT_EQ(result.conflicts, 1);
}

// Names within a stamp's or a device mark's length of the limit still get
// their conflict copy and still go to the trash; a move the file system
// refuses all the same is a failure line, not a deletion that silently
// never happens.
TEST_F(IndexedSync, NamesNearTheLimitGetCopiesAndTrashMovesAndRefusedMovesAreReported)
{
    // 254 bytes with the extension. The mark `.sync-conflict-d1` adds 17, which makes 271 and
    // passes the usual limit of 255 for a file name, so the copy's name has to be shortened.
    const QString edited = QString(250, QLatin1Char('c')) + QStringLiteral(".txt");
    // Already at the limit of 255, so the stamp added in the trash leaves no room for the full
    // name.
    const QString doomed = QString(255, QLatin1Char('d'));
    write(d(1), edited, "base", t0);
    write(d(1), doomed, "base", t0);
    write(d(1), "kept.txt", "base", t0);
    pass(d(2), {1});
    write(d(1), edited, "d1 edit", t0 + 2000);
    write(d(2), edited, "d2 edit, later", t0 + 5000);
    QFile::remove(d(1).root + QLatin1Char('/') + doomed);
    clock.advance(1000);
    auto result = pass(d(1), {2});
    EXPECT_EQ(result.conflicts, 1) << result.failureLines.join(QLatin1Char('\n')).toStdString();
    const QString copy = IndexedSyncService::conflictNameFor(edited, "d1");
    EXPECT_LE(copy.toUtf8().size(), 255);
    EXPECT_EQ(read(d(1), copy), "d1 edit");
    result = pass(d(2), {1});
    EXPECT_EQ(result.failed, 0) << result.failureLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(exists(d(2), doomed));
    EXPECT_EQ(trashed(d(2)).size(), 1);

    // A trash that is a plain file takes nothing in.
    QDir(d(2).root + QStringLiteral("/Корзина")).removeRecursively();
    write(d(2), QStringLiteral("Корзина"), "in the way", t0);
    QFile::remove(d(1).root + QStringLiteral("/kept.txt"));
    clock.advance(1000);
    result = pass(d(2), {1});
    expectOnlyFailure(result, QStringLiteral("kept.txt"));
    // The file leaves its place only by the move to the trash, so a refused move keeps it.
    EXPECT_EQ(read(d(2), "kept.txt"), "base");
}

// A folder that a peer replaced by a file of the same name: the file takes
// its place here once the folder is empty (its files went with the peer's
// deletions); a folder still holding a file of this device stays, and
// says why.
TEST_F(IndexedSync, AFolderReplacedByAFileConvergesOrIsReported)
{
    write(d(1), "x/inner.txt", "inner", t0);
    write(d(1), "y/inner.txt", "inner", t0);
    pass(d(2), {1});
    // Written after d2's pass, so d1 does not know this file and its deletions do not cover it: y
    // cannot become empty as x does.
    write(d(2), "y/mine.txt", "only here", t0);
    for (const char* name : {"x", "y"}) {
        const QString folder = d(1).root + QLatin1Char('/') + QString::fromLatin1(name);
        QDir(folder).removeRecursively();
        write(d(1), QString::fromLatin1(name), "now a file", t0 + 5000);
    }
    clock.advance(1000);
    auto result = pass(d(2), {1});
    EXPECT_TRUE(QFileInfo(d(2).root + QStringLiteral("/x")).isFile());
    EXPECT_EQ(read(d(2), "x"), "now a file");
    EXPECT_TRUE(QFileInfo(d(2).root + QStringLiteral("/y")).isDir());
    EXPECT_EQ(read(d(2), "y/mine.txt"), "only here");
    expectOnlyFailure(result, QStringLiteral("y"));
    EXPECT_EQ(trashed(d(2)).size(), 2) << "both inner.txt files, kept in the trash";

    // With the last file gone the folder is empty, and the next pass tries again what failed
    // before.
    QFile::remove(d(2).root + QStringLiteral("/y/mine.txt"));
    clock.advance(1000);
    result = pass(d(2), {1});
    EXPECT_EQ(result.failed, 0) << result.failureLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(read(d(2), "y"), "now a file");
    result = pass(d(2), {1});
    EXPECT_EQ(result.downloaded + result.failed + result.conflicts, 0) << "converged";
}

// The reverse: a file that a peer replaced by a folder goes to the trash
// here, and the folder with its content takes its place.
TEST_F(IndexedSync, AFileReplacedByAFolderConverges)
{
    write(d(1), "z", "a file first", t0);
    pass(d(2), {1});
    QFile::remove(d(1).root + QStringLiteral("/z"));
    write(d(1), "z/inner.txt", "inside the folder", t0 + 5000);
    clock.advance(1000);
    auto result = pass(d(2), {1});
    EXPECT_EQ(result.failed, 0) << result.failureLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(read(d(2), "z/inner.txt"), "inside the folder");
    EXPECT_EQ(trashed(d(2)).size(), 1) << "the file, kept in the trash";
    result = pass(d(2), {1});
    EXPECT_EQ(result.downloaded + result.failed + result.deleted, 0) << "converged";
}

TEST_F(IndexedSync, EqualTimesGoToTheGreaterKey)
{
    write(d(1), "x.txt", "base", t0);
    pass(d(2), {1});
    // The times are equal to the millisecond, so the key decides: d2 is greater than d1. Both
    // passes must agree on it, or the two would swap contents back and forth.
    write(d(1), "x.txt", "d1 edit", t0 + 3000);
    write(d(2), "x.txt", "d2 edit", t0 + 3000);
    auto result = pass(d(1), {2});
    EXPECT_EQ(read(d(1), "x.txt"), "d2 edit");
    EXPECT_EQ(result.conflicts, 1);
    result = pass(d(2), {1});
    EXPECT_EQ(read(d(2), "x.txt"), "d2 edit");
    EXPECT_EQ(result.conflicts, 0);
}

TEST_F(IndexedSync, DeletionAgainstEdits)
{
    write(d(1), "kept.txt", "base", t0);
    write(d(1), "gone.txt", "base", t0);
    pass(d(2), {1});
    // d1 deletes both; d2 edits kept.txt later than the deletion and
    // gone.txt before it.
    runTask(d(1).index->scan());
    write(d(2), "gone.txt", "early edit", t0 + 1000);
    QFile::remove(d(1).root + QStringLiteral("/kept.txt"));
    QFile::remove(d(1).root + QStringLiteral("/gone.txt"));
    runTask(d(1).index->scan());
    // The clock stands still in this test, so this edit lies 1 s after the scan that found both
    // deletions, while the one to gone.txt at `t0 + 1000` lies hours before it.
    write(d(2), "kept.txt", "later edit", clock.nowMs() + 1000);
    auto result = pass(d(2), {1});
    EXPECT_EQ(read(d(2), "kept.txt"), "later edit");
    EXPECT_FALSE(exists(d(2), "gone.txt"));
    EXPECT_EQ(result.deleted, 1);
    result = pass(d(1), {2});
    EXPECT_EQ(read(d(1), "kept.txt"), "later edit") << "the edit comes back";
}

TEST_F(IndexedSync, FolderTombstoneBeatsOlderContentInside)
{
    write(d(1), "dir/old.txt", "old", t0);
    pass(d(3), {1});
    QDir(d(3).root + QStringLiteral("/dir")).removeRecursively();
    runTask(d(3).index->scan());
    // d2 holds an old file inside the folder d3 deleted afterwards.
    write(d(2), "dir/stale.txt", "stale", t0 + 1000);
    auto result = pass(d(3), {2});
    EXPECT_EQ(result.downloaded, 0);
    EXPECT_FALSE(exists(d(3), "dir/stale.txt"));
    // d3 never had this file, yet its index now lists it as deleted. The entry is checked first
    // because the next line reads through it.
    ASSERT_TRUE((*d(3).index)["dir/stale.txt"]);
    EXPECT_TRUE((*d(3).index)["dir/stale.txt"]->deleted);
}

TEST_F(IndexedSync, LocalTwinIsCopiedNotDownloaded)
{
    write(d(3), "here/same.bin", "twin content", t0);
    write(d(1), "there/copy.bin", "twin content", t0);
    // Puts the twin into d3's index, so that its content is known when d1 offers the same under
    // another path.
    runTask(d(3).index->scan());
    const auto result = pass(d(3), {1});
    EXPECT_EQ(result.downloaded, 0);
    EXPECT_EQ(read(d(3), "there/copy.bin"), "twin content");
}

TEST_F(IndexedSync, FolderRemovalKeepsNonIgnoredContentAndTrashesIgnoredOnes)
{
    write(d(1), "busy/a.txt", "a", t0);
    write(d(1), "quiet/b.txt", "b", t0);
    pass(d(2), {1});
    // Unknown to d1, so the deletion of busy does not cover it and the folder stays. A hidden
    // name, as in quiet, does not hold a folder back, but it goes to the trash with the rest
    // instead of being lost.
    write(d(2), "busy/mine-only.txt", "keep me", t0);
    write(d(2), "quiet/.hidden", "hidden", t0);
    QDir(d(1).root + QStringLiteral("/busy")).removeRecursively();
    QDir(d(1).root + QStringLiteral("/quiet")).removeRecursively();
    clock.advance(1000);
    runTask(d(1).index->scan());
    pass(d(2), {1});
    EXPECT_TRUE(exists(d(2), "busy/mine-only.txt"));
    EXPECT_FALSE((*d(2).index)["busy"]->deleted) << "no tombstone for a folder that stays";
    EXPECT_FALSE(exists(d(2), "quiet"));
    const QStringList inTrash = trashed(d(2));
    EXPECT_EQ(inTrash.size(), 3) << "a.txt, b.txt and the hidden file";
    EXPECT_EQ(inTrash.filter(QRegularExpression(QStringLiteral("^\\.hidden"))).size(), 1)
        << inTrash.join(QLatin1Char(',')).toStdString();
}

TEST_F(IndexedSync, JoinModeKeepsLocalFilesAgainstDeletions)
{
    write(d(1), "f.txt", "shared", t0);
    pass(d(2), {1});
    QFile::remove(d(1).root + QStringLiteral("/f.txt"));
    clock.advance(1000);
    runTask(d(1).index->scan());
    // With `true` for a pending join the deletion is not followed. d2 raises its version above the
    // tombstone instead, so from then on its file wins over d1's deletion.
    const auto result = pass(d(2), {1}, true);
    EXPECT_EQ(result.deleted, 0);
    EXPECT_EQ(read(d(2), "f.txt"), "shared");
    EXPECT_EQ((*d(2).index)["f.txt"]->version.compareTo((*d(1).index)["f.txt"]->version), VvOrder::newer);
}

TEST_F(IndexedSync, FailuresAreCountedLinesCapped)
{
    // One file more than the 50 lines a result holds: the counts go on to 51 while the list stops.
    for (int i = 0; i < 51; ++i) {
        write(d(1), QStringLiteral("f%1.txt").arg(i), "content", t0);
    }
    serve(d(1));
    // Files vanish on the peer after its index was read: every download fails.
    const QUrl base(QStringLiteral("http://127.0.0.1:%1/").arg(d(1).server->boundPort()));
    auto index = runTask(client.fetchIndex(base));
    ASSERT_TRUE(index);
    for (int i = 0; i < 51; ++i) {
        QFile::remove(d(1).root + QStringLiteral("/f%1.txt").arg(i));
    }
    // Built by hand, because pass() would serve d1 anew and its scan would notice that the files
    // are gone. The index fetched before still promises them.
    IndexedSyncService service(false, *d(2).index, hashCache, FileTrash(d(2).root, 3, &clock), &clock);
    const auto result = runTask(service.syncGlobal(d(2).root, {}, {GlobalPeer{"d1", *index, &client, base}}));
    EXPECT_EQ(result.failed, 51);
    EXPECT_EQ(result.failuresPerDevice.value("d1"), 51);
    EXPECT_EQ(result.failureLines.size(), 50);
    for (const QString& line : result.failureLines) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^f\\d+\\.txt: .+")).match(line).hasMatch())
            << line.toStdString();
    }
    EXPECT_EQ(QDir(d(2).root).entryList(QDir::Files | QDir::Hidden), QStringList{}) << "no partial files";
}

// A peer whose file downloads never finish: each request waits until the
// test lets it go, then answers 404.
struct HeldDownloads {
    HeldDownloads()
    {
        for (int i = 0; i < kFiles; ++i) {
            const QString path = QStringLiteral("slow%1.txt").arg(i);
            // Only index entries and no real files: each is at a version d2 has not seen, so the
            // pass has to request it.
            index.files.put(entry(path, {{"d1", 1}}, 1'000'000));
            // The handler keeps `this`, so the object has to stay where it was built as long as
            // requests can come.
            server.on("GET", "/" + path.toUtf8(),
                      [this](HttpRequest&, HttpResponse& response) -> QCoro::Task<void> { return hold(response); });
        }
    }
    // Counts a request on entry and again before its answer. The wait is a short timer and not a
    // blocking loop, so the pass in the same process goes on and can run out of time.
    QCoro::Task<void> hold(HttpResponse& response)
    {
        ++started;
        while (!released) {
            auto waiting = QCoro::sleepFor(std::chrono::milliseconds(5));
            co_await std::move(waiting);
        }
        ++ended;
        auto sending = response.send(404);
        co_await std::move(sending);
    }

    // Has to be larger than `kWorkers`; otherwise the test's limit on started requests would hold
    // even if each file were tried.
    static constexpr int kFiles = 12;
    RemoteIndex index;
    FakeHttpServer server;
    int started = 0;
    int ended = 0;
    bool released = false;
};

// A device whose download runs out of time fails alone: its other files
// are not tried in this pass, so it cannot hold the workers file after
// file while another device's files wait.
TEST_F(IndexedSync, ADeviceThatRunsOutOfTimeIsNotTriedAgainInThePass)
{
    write(d(3), "from-d3.txt", "d3", t0);
    serve(d(3));
    const QUrl base3(QStringLiteral("http://127.0.0.1:%1/").arg(d(3).server->boundPort()));
    auto index3 = runTask(client.fetchIndex(base3));
    ASSERT_TRUE(index3);
    HeldDownloads slow;
    WebDavDavClient slowClient{http, executors, QStringLiteral("u"), QStringLiteral("p"),
                               WebDavDavClient::Options{.isSyncClient = true, .requestHash = false, .slotAddr = {}}};
    // Limits of 300 ms make the held downloads time out quickly; `client`, used for d3, keeps its
    // own.
    slowClient.setTimeLimits(WebDavTimeLimits{.listing = std::chrono::milliseconds(300),
                                              .index = std::chrono::milliseconds(300),
                                              .downloadBase = std::chrono::milliseconds(300),
                                              .minDownloadBytesPerSecond = 1024});
    IndexedSyncService service(false, *d(2).index, hashCache, FileTrash(d(2).root, 3, &clock), &clock);
    const auto result =
        runTask(service.syncGlobal(d(2).root, {},
                                   {GlobalPeer{"d1", slow.index, &slowClient, slow.server.url(QStringLiteral("/"))},
                                    GlobalPeer{"d3", *index3, &client, base3}}));
    // Set only after the pass, as an earlier release would let the downloads end with 404 and not
    // by time. The handlers use members of `slow`, so the wait at the end lets each one finish
    // before it is destroyed.
    slow.released = true;
    EXPECT_EQ(read(d(2), "from-d3.txt"), "d3");
    // All 12 count as failed, also those that were not requested after the first ran out of time.
    EXPECT_EQ(result.failed, HeldDownloads::kFiles);
    EXPECT_EQ(result.failuresPerDevice.value("d1"), HeldDownloads::kFiles);
    EXPECT_LE(slow.started, IndexedSyncService::kWorkers) << "files of a device out of time were still tried";
    EXPECT_TRUE(QTest::qWaitFor([&] { return slow.ended == slow.started; }, 20000));
}

TEST_F(IndexedSync, OldConflictCopiesArePurgedAndNoPeersOnlyScans)
{
    // 31 and 29 days stand on either side of the age at which copies are purged; the old one lies
    // two folders down to show that the search goes into subfolders.
    write(d(2), "deep/er/x.sync-conflict-d9.txt", "old", clock.nowMs() - 31LL * 24 * kHour);
    write(d(2), "y.sync-conflict-d9.txt", "recent", clock.nowMs() - 29LL * 24 * kHour);
    write(d(1), "z.txt", "z", t0);
    IndexedSyncService lonely(false, *d(2).index, hashCache, std::nullopt, &clock);
    // Without peers nothing is purged and the result stays at its defaults; the copy goes only in
    // the pass below with a peer.
    EXPECT_EQ(runTask(lonely.syncGlobal(d(2).root, {}, {})), IndexedSyncResult{});
    EXPECT_TRUE(exists(d(2), "deep/er/x.sync-conflict-d9.txt"));
    pass(d(2), {1});
    EXPECT_FALSE(exists(d(2), "deep/er/x.sync-conflict-d9.txt"));
    EXPECT_TRUE(exists(d(2), "y.sync-conflict-d9.txt"));
}

TEST_F(IndexedSync, FileChangedDuringThePassIsLeftForTheNext)
{
    write(d(1), "f.txt", "v1", t0);
    pass(d(2), {1});
    write(d(1), "f.txt", "v2 from d1", t0 + 5000);
    serve(d(1));
    const QUrl base(QStringLiteral("http://127.0.0.1:%1/").arg(d(1).server->boundPort()));
    auto index = runTask(client.fetchIndex(base));
    ASSERT_TRUE(index);
    IndexedSyncService service(false, *d(2).index, hashCache, FileTrash(d(2).root, 3, &clock), &clock);
    // The local edit lands between the scan and the download.
    auto progress = [&](qint64 done, qint64) {
        // `done` is 0 before the first file is finished, and by then the scan is over. So the
        // index holds `v1` while the disk has the new text.
        if (done == 0) {
            write(d(2), "f.txt", "edited meanwhile", t0 + 9000);
        }
    };
    const auto result = runTask(service.syncGlobal(d(2).root, progress, {GlobalPeer{"d1", *index, &client, base}}));
    // The download is given up and counted as a failure, so the newer local text is not
    // overwritten.
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(read(d(2), "f.txt"), "edited meanwhile");
}

} // namespace
} // namespace orbvane::test
