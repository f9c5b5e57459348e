/*
 * Checks a folder index against real files: a scan walks the root, hashes what changed, gives
 * entries version vectors and turns vanished paths into tombstones. The fixture ties together one
 * root folder, one state folder, a hand-moved clock and a hash cache. The tests mostly change the
 * disk, advance the clock, scan, and then compare entries and the index's own version number.
 * Others set entries directly as a sync would, load hand-written index files, pass the index
 * through its JSON wire form, or delete a folder through the trash. Because the clock moves when
 * told to, counters and deletion times can be compared exactly.
 */
#include "core/concurrency/executors.h"
#include "core/files/content_hash.h"
#include "core/files/file_hash_cache.h"
#include "core/files/file_trash.h"
#include "core/files/folder_index.h"
#include "core/files/manual_delete.h"
#include "core/util/clock.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orbvane;
using test::runTask;
using json = nlohmann::ordered_json;

namespace {

// Splits the time into seconds and nanoseconds: 1500 ms becomes 1 s and 500000000 ns. UTIME_OMIT
// leaves the access time alone, and the flag 0 means a symlink is followed, so its target gets the
// time. A failed ASSERT leaves this helper but not the test that called it.
void setMtimeMs(const QString& path, qint64 ms)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(ms / 1000), long(ms % 1000) * 1000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.toUtf8().constData(), times, 0), 0);
}

// Members are built in this order and destroyed in reverse, so the index goes before the cache it
// uses, and the cache before its executors. Root and state are separate folders, which keeps saved
// index files out of the tree being scanned.
class FolderIndexTest : public ::testing::Test {
protected:
    test::TempDir root, state;
    // Files get real times, so the index's clock starts at the real now.
    ManualClock clock{QDateTime::currentMSecsSinceEpoch()};
    Executors executors;
    FileHashCache cache{state.path(), executors};
    FolderIndex index{"dA", root.path(), cache, {state.path(), &clock}};

    bool scan() { return runTask(index.scan()); }
    // Throws when the path has no entry, so the test ends with the path in its message instead of
    // reading an empty result. Where absence is the expected outcome, tests use index[path]
    // directly.
    IndexEntry entry(const QString& path)
    {
        const auto e = index[path];
        if (!e)
            throw std::runtime_error("no entry for " + path.toStdString());
        return *e;
    }
    // Builds a second index with the same device key, root and state folder, so it looks for its
    // saved state in the file the fixture's index writes. Call it after a flush, or there is no
    // saved state to find.
    std::unique_ptr<FolderIndex> reopened()
    {
        return std::make_unique<FolderIndex>("dA", root.path(), cache,
                                             FolderIndex::Options{.stateDir = state.path(), .clock = &clock});
    }
};

} // namespace

TEST_F(FolderIndexTest, NewFilesAndFolders)
{
    root.write("docs/a.txt", "alpha");
    EXPECT_TRUE(scan());
    const IndexEntry file = entry("docs/a.txt");
    EXPECT_EQ(file.size, 5);
    EXPECT_EQ(file.hash, sha256Hex("alpha"));
    // The counter is the clock's time in milliseconds, not a running number that starts at 1.
    EXPECT_EQ(file.version, VersionVector({{"dA", clock.nowMs()}}));
    EXPECT_FALSE(file.deleted);
    const IndexEntry folder = entry("docs");
    EXPECT_TRUE(folder.isDir);
    // A folder seen for the first time gets no counter of its own, unlike one that comes back
    // after a deletion.
    EXPECT_TRUE(folder.version.isEmpty());
    EXPECT_EQ(folder.hash, "");
    // The index version counts recorded changes by scan here, not by entry: two new entries arrive
    // in one scan and it goes from 0 to 1.
    EXPECT_EQ(index.version(), 1);
    // Nothing changed: nothing recorded, nothing hashed again.
    EXPECT_FALSE(scan());
    EXPECT_EQ(index.version(), 1);
    // The count covers both scans: one hash for "alpha" on the first, none on the second.
    EXPECT_EQ(cache.inlineHashCount(), 1);
}

TEST_F(FolderIndexTest, MissingRootChangesNothing)
{
    root.write("a.txt", "x");
    scan();
    const qint64 v = index.version();
    FolderIndex elsewhere("dA", root.filePath("missing"), cache, {state.path(), &clock});
    EXPECT_FALSE(runTask(elsewhere.scan()));
    EXPECT_TRUE(elsewhere.entries().isEmpty());
    // Here the root disappears after a successful scan. Taking that for an empty folder would
    // tombstone the whole index, so the entry has to stay live and the version unchanged.
    QDir(root.path()).removeRecursively();
    EXPECT_FALSE(scan());
    EXPECT_FALSE(entry("a.txt").deleted);
    EXPECT_EQ(index.version(), v);
}

TEST_F(FolderIndexTest, RelativePaths)
{
    // The root itself has no relative path, with or without a trailing slash, and a doubled slash
    // is tolerated. The "x/a" case begins with the same characters as the root but names a sibling
    // folder, so a plain prefix comparison would get it wrong.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {root.filePath("a/b.txt"), QString("a/b.txt")},
        {root.path() + "//a", QString("a")},
        {root.path(), std::nullopt},
        {root.path() + "/", std::nullopt},
        {root.path() + "x/a", std::nullopt},
        {"/elsewhere/a", std::nullopt},
    };
    for (const auto& [path, rel] : cases)
        EXPECT_EQ(index.relativePathOf(path), rel) << path.toStdString();
}

TEST_F(FolderIndexTest, MtimeOnlyChangeKeepsTheVersionContentChangeBumpsIt)
{
    const QString path = root.write("a.txt", "same");
    scan();
    const IndexEntry before = entry("a.txt");
    // The bytes stay the same and the time moves a minute back, so the file has to be looked at
    // again although nothing in it changed.
    setMtimeMs(path, before.mtimeMs - 60000);
    clock.advance(1000);
    EXPECT_TRUE(scan());
    const IndexEntry touched = entry("a.txt");
    EXPECT_EQ(touched.version, before.version);
    EXPECT_EQ(touched.mtimeMs, before.mtimeMs - 60000);
    // The new time is worth recording, hence 2, while the entry's version vector stays put.
    // Raising that vector would present a mere touch as an edit.
    EXPECT_EQ(index.version(), 2);

    clock.advance(1000);
    root.write("a.txt", "different");
    EXPECT_TRUE(scan());
    const IndexEntry changed = entry("a.txt");
    EXPECT_EQ(changed.version.counter("dA"), clock.nowMs());
    EXPECT_EQ(changed.version.compareTo(before.version), VvOrder::newer);
    EXPECT_EQ(changed.hash, sha256Hex("different"));
}

TEST_F(FolderIndexTest, DeletionAndRecreation)
{
    root.write("a.txt", "x");
    root.write("d/b.txt", "y");
    scan();
    const VersionVector born = entry("a.txt").version;
    clock.advance(500);
    QFile::remove(root.filePath("a.txt"));
    QDir(root.filePath("d")).removeRecursively();
    EXPECT_TRUE(scan());
    const IndexEntry tomb = entry("a.txt");
    EXPECT_TRUE(tomb.deleted);
    EXPECT_EQ(tomb.deletedAtMs, clock.nowMs());
    // A deletion found by a scan keeps the size and hash of the last content, whereas
    // applyRemoteDelete, tested further down, leaves size 0 and the hash it was given.
    EXPECT_EQ(tomb.size, 1);
    EXPECT_EQ(tomb.hash, sha256Hex("x"));
    EXPECT_EQ(tomb.version.compareTo(born), VvOrder::newer);
    EXPECT_TRUE(entry("d").deleted);
    EXPECT_TRUE(entry("d").isDir);
    // Three entries vanished and nothing is left in the root, yet the mass-delete guard stays
    // quiet because it also needs a large number of missing paths.
    EXPECT_FALSE(index.deletionsSuppressed());

    clock.advance(500);
    root.write("a.txt", "x");
    root.write("d/b.txt", "y");
    EXPECT_TRUE(scan());
    EXPECT_FALSE(entry("a.txt").deleted);
    // The bytes are those of the deleted file, but the version must still pass the tombstone's.
    // Going back to the old version would make the file older than its own deletion.
    EXPECT_EQ(entry("a.txt").version.compareTo(tomb.version), VvOrder::newer);
    // A re-created folder bumps its tombstone's version.
    EXPECT_FALSE(entry("d").deleted);
    EXPECT_EQ(entry("d").version.counter("dA"), clock.nowMs());
}

TEST_F(FolderIndexTest, FutureTimesAreTamed)
{
    // One hour ahead of the index's clock.
    const qint64 future = clock.nowMs() + 3600000;
    const QString path = root.write("f.txt", "abc");
    setMtimeMs(path, future);
    scan();
    EXPECT_EQ(entry("f.txt").mtimeMs, clock.nowMs());
    const qint64 recorded = entry("f.txt").mtimeMs;
    // Same size: the recorded time stays, so the file does not look new.
    clock.advance(1000);
    // The disk still carries the future time. Clamping it afresh to the moved clock would give a
    // different value and report a change on each scan.
    EXPECT_FALSE(scan());
    EXPECT_EQ(entry("f.txt").mtimeMs, recorded);
    // Another size: now.
    root.write("f.txt", "abcd");
    setMtimeMs(path, future);
    scan();
    EXPECT_EQ(entry("f.txt").mtimeMs, clock.nowMs());
}

TEST_F(FolderIndexTest, MassDeleteGuardBounds)
{
    struct Case {
        const char* name;
        int vanished;
        int filesKept; // each kept file is one seen path
        bool suppressed;
    };
    // The cases meet the guard's edge from both sides: 101 gone with 9 seen is suppressed, while
    // 100 gone with 9 seen, or 101 gone with 10 seen, is let through. So it takes more than 100
    // missing paths and fewer than 10 remaining ones.
    const Case cases[] = {
        {"141 of 150 gone, 9 seen", 141, 9, true}, {"100 of 110 gone, 10 seen", 100, 10, false},
        {"101 gone, 9 seen", 101, 9, true},        {"100 gone, 9 seen", 100, 9, false},
        {"101 gone, 10 seen", 101, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh folders for each case, since leftover files would shift the counts the guard
        // decides on. The files lie directly in the root, so no folder adds to them either.
        test::TempDir dir, st;
        FileHashCache hashes(st.path(), executors);
        FolderIndex idx("dA", dir.path(), hashes, {st.path(), &clock});
        for (int i = 0; i < c.vanished; ++i)
            dir.write(QStringLiteral("gone%1.txt").arg(i), "g");
        for (int i = 0; i < c.filesKept; ++i)
            dir.write(QStringLiteral("kept%1.txt").arg(i), "k");
        runTask(idx.scan());
        for (int i = 0; i < c.vanished; ++i)
            QFile::remove(dir.filePath(QStringLiteral("gone%1.txt").arg(i)));
        runTask(idx.scan());
        EXPECT_EQ(idx.deletionsSuppressed(), c.suppressed);
        // Suppressed deletions leave the vanished entries live: for 101 gone and 9 kept that is
        // 110, against 9 when the deletions are recorded.
        EXPECT_EQ(idx.live().size(), size_t(c.suppressed ? c.vanished + c.filesKept : c.filesKept));
    }
}

TEST_F(FolderIndexTest, GuardCountsFoldersAsSeen)
{
    // 141 of 150 entries vanish while 9 paths (files and folders) remain.
    for (int i = 0; i < 141; ++i)
        root.write(QStringLiteral("x/gone%1").arg(i), "g");
    // Together with the next three files this makes nine kept paths: the folders k1, k1/k2,
    // k1/k2/k3, k4 and k5, and four files. One more would reach the 10 at which the guard lets
    // deletions through.
    root.write("k1/k2/k3/a", "k");
    root.write("k4/b", "k");
    root.write("c", "k");
    root.write("k5/d", "k");
    // 1 + 141 + 9 = 151 live; remove the folder x with all inside: 142 gone.
    scan();
    QDir(root.filePath("x")).removeRecursively();
    scan();
    EXPECT_TRUE(index.deletionsSuppressed());
    EXPECT_FALSE(entry("x").deleted);
    // A later scan that sees the folder back clears the flag.
    root.write("x/gone0", "g");
    // Now eleven paths are seen, the nine kept ones plus x and x/gone0, so the guard no longer
    // holds. The 140 files still missing become tombstones in this same scan.
    scan();
    EXPECT_FALSE(index.deletionsSuppressed());
    EXPECT_TRUE(entry("x/gone1").deleted);
}

TEST_F(FolderIndexTest, UnlistableFolderRecordsNoDeletions)
{
    root.write("a.txt", "x");
    root.write("d1/d2/d3/f.txt", "y");
    scan();
    QFile::remove(root.filePath("a.txt"));
    // Attached after the first, successful scan, so what it collects comes from the scan that runs
    // short of descriptors.
    QSignalSpy failures(&index, &FolderIndex::walkFailed);
    // Too few descriptors to open the deeper folders.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // New descriptors take the lowest free number, which must stay below the
    // limit: room for the root and one folder below it.
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    struct rlimit tight = saved;
    // The limit is one above the highest number allowed: if the lowest free descriptor is 20, a
    // limit of 22 leaves 20 and 21. The tree under d1 is three folders deep, so the walk runs out.
    tight.rlim_cur = rlim_t(lowestFree + 2);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    // The limit is put back before the first check, because a failed ASSERT returns from the test
    // at once and would leave the rest of the process short of descriptors.
    const bool changed = scan();
    ::setrlimit(RLIMIT_NOFILE, &saved);
    (void)changed;

    // This file really was removed. An incomplete walk cannot tell a missing path from one it did
    // not reach, so no deletion is recorded from it, not even a true one.
    EXPECT_FALSE(entry("a.txt").deleted);
    EXPECT_FALSE(entry("d1/d2/d3/f.txt").deleted);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0][1].toInt(), EMFILE);
    // The expected text is Russian: the walk of the folder broke off with a directory read error,
    // and deletions are not sent out in this pass. The root path and an opening bracket follow it.
    EXPECT_TRUE(failures[0][2].toString().startsWith(
        "Обход папки оборвался ошибкой чтения каталога, удаления в этом проходе не рассылаем: " + root.path() + " ("));
    EXPECT_EQ(failures[0][3].toString(), "FolderIndex.scan");
    // With descriptors back, the deletion is recorded.
    scan();
    EXPECT_TRUE(entry("a.txt").deleted);
}

// A server that runs for weeks scans again and again; upload files that a
// crashed run left behind go on the next scan once a day old, and never
// enter the index. A recent one may be an upload still on its way.
TEST_F(FolderIndexTest, ScanSweepsStaleUploadFiles)
{
    const qint64 day = 24 * 60 * 60 * 1000;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The first two have both the prefix and the ".part" ending and are over a day old, so they
    // go. The others each miss a condition: one is a minute old, one ends in ".txt", and two lack
    // the prefix.
    const std::pair<const char*, qint64> files[] = {
        {".orbvane-upload-aa.part", now - 2 * day},
        {"deep/er/.orbvane-upload-bb.part", now - 3 * day},
        {"deep/.orbvane-upload-cc.part", now - 60000},
        {"deep/.orbvane-upload-dd.txt", now - 5 * day},
        {"deep/old.part", now - 5 * day},
        {"keep.txt", now - 5 * day},
    };
    // Scans once before the files exist, so the sweep is shown to work on a later scan and not
    // just on the first.
    scan();
    for (const auto& [path, mtime] : files)
        setMtimeMs(root.write(QString::fromUtf8(path), "half"), mtime);
    // A link named like one is not what it leads to.
    const QString outside = state.write("outside.bin", "theirs");
    setMtimeMs(outside, now - 5 * day);
    ASSERT_TRUE(QFile::link(outside, root.filePath(".orbvane-upload-ln.part")));
    scan();
    EXPECT_FALSE(QFileInfo::exists(root.filePath(".orbvane-upload-aa.part")));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("deep/er/.orbvane-upload-bb.part")));
    for (const char* kept :
         {"deep/.orbvane-upload-cc.part", "deep/.orbvane-upload-dd.txt", "deep/old.part", "keep.txt"})
        EXPECT_TRUE(QFileInfo::exists(root.filePath(QString::fromUtf8(kept)))) << kept;
    EXPECT_TRUE(QFileInfo::exists(outside));
    // Being kept on disk does not mean being indexed: the recent upload and the ".txt" one are
    // still there, but neither may have an entry.
    for (const IndexEntry& e : index.entries())
        EXPECT_FALSE(e.path.contains("orbvane-upload")) << e.path.toStdString();
}

TEST_F(FolderIndexTest, IgnoredPathsNeverEnterAndRulesRemoveEntries)
{
    // Mixes names that are ignored without any rules file, such as the trash folder "Корзина",
    // hidden names and ".part" files, with ordinary ones.
    for (const char* path : {"Корзина/docs/a~20260101-000000.txt", ".hidden", "d/.git/config", "movie.mkv.part",
                             "a/#notes/n.txt", "#notes/top.txt", "keep.txt", "build/out.o", "src/build/x.o"})
        root.write(QString::fromUtf8(path), "x");
    scan();
    QStringList paths;
    for (const IndexEntry& e : index.entries())
        paths.append(e.path);
    paths.sort();
    // The folders a and d stay although everything put inside them is ignored. "#notes" is ignored
    // below a but indexed at the top.
    EXPECT_EQ(paths, QStringList({"#notes", "#notes/top.txt", "a", "build", "build/out.o", "d", "keep.txt", "src",
                                  "src/build", "src/build/x.o"}));

    // The leading slash ties the rule to the root, so build goes and src/build stays.
    root.write(".stignore", "/build\n");
    // The rules are re-read when the file's time changes.
    setMtimeMs(root.filePath(".stignore"), clock.nowMs() - 5000);
    EXPECT_TRUE(scan());
    // An ignored path loses its entry outright and leaves no tombstone. A tombstone would stand
    // for a deletion, though the file is still on disk.
    EXPECT_FALSE(index["build"]);
    EXPECT_FALSE(index["build/out.o"]);
    EXPECT_TRUE(index["src/build/x.o"]);
    // The answer comes from the rules, not from the entries: this path was never on disk.
    EXPECT_TRUE(index.isIgnoredPath("build/new"));
    // The new rules replace the old ones, so the folder build returns while "*.o" takes out
    // matching files at any depth.
    root.write(".stignore", "*.o\n");
    setMtimeMs(root.filePath(".stignore"), clock.nowMs() - 1000);
    scan();
    EXPECT_FALSE(index["src/build/x.o"]);
    EXPECT_TRUE(index["build"]);
    for (const IndexEntry& e : index.entries())
        EXPECT_FALSE(e.deleted) << e.path.toStdString();
}

TEST_F(FolderIndexTest, LinksStayInsideTheRoot)
{
    test::TempDir outside;
    outside.write("secret.txt", "outside");
    root.write("real/inner.txt", "in");
    auto link = [&](const QString& target, const QString& at) {
        ASSERT_EQ(::symlink(target.toUtf8().constData(), root.filePath(at).toUtf8().constData()), 0);
    };
    link(outside.path(), "out-dir");
    link(outside.filePath("secret.txt"), "out-file");
    // Points back at its own parent folder, so a walk that went on through it would not end.
    link(root.filePath("real"), "real/loop");
    link(root.filePath("real/inner.txt"), "alias.txt");
    // The target lies inside the root but does not exist, and such a link gets no entry.
    link(root.filePath("missing"), "dangling");
    scan();
    QStringList paths;
    for (const IndexEntry& e : index.entries())
        paths.append(e.path);
    paths.sort();
    // The loop is walked once; links out of the folder are not followed.
    EXPECT_EQ(paths, QStringList({"alias.txt", "real", "real/inner.txt", "real/loop"}));
    // A link to a file is indexed under its own name with the hash of the content it leads to.
    EXPECT_EQ(entry("alias.txt").hash, sha256Hex("in"));
}

TEST_F(FolderIndexTest, TombstonesAreCollectedAfterThirtyDays)
{
    index.seedTombstone("old");
    clock.advance(1);
    index.seedTombstone("young");
    const qint64 v = index.version();
    // Both tombstones now sit at the edge: "old" is the lifetime plus 1 ms of age, "young" exactly
    // the lifetime. A tombstone is dropped once its age exceeds the lifetime, not when it reaches
    // it.
    clock.advance(FolderIndex::kTombstoneLifetimeMs);
    index.gcTombstones();
    EXPECT_FALSE(index["old"]);
    EXPECT_TRUE(index["young"]);
    EXPECT_EQ(index.version(), v + 1);
    // Collecting nothing must not raise the version, which would report a change where there was
    // none.
    index.gcTombstones();
    EXPECT_EQ(index.version(), v + 1);
}

TEST_F(FolderIndexTest, ApplyOperations)
{
    root.write("a.txt", "x");
    scan();
    const VersionVector mine = entry("a.txt").version;
    // seedTombstone leaves known paths alone.
    index.seedTombstone("a.txt");
    EXPECT_FALSE(entry("a.txt").deleted);
    index.seedTombstone("gone/dir", true);
    EXPECT_TRUE(entry("gone/dir").deleted);
    EXPECT_TRUE(entry("gone/dir").isDir);
    EXPECT_EQ(entry("gone/dir").version, VersionVector({{"dA", clock.nowMs()}}));

    const VersionVector theirs{{"dB", 77}};
    // Merging keeps the counters of both sides, here dA's own and dB's 77. It does not create an
    // entry, as the unknown path below shows.
    index.mergeVersion("a.txt", theirs);
    EXPECT_EQ(entry("a.txt").version, mine.merge(theirs));
    index.mergeVersion("unknown", theirs);
    EXPECT_FALSE(index["unknown"]);

    clock.advance(10);
    // Takes the given version and adds this device's counter at the current time, so the result is
    // newer than the version passed in.
    index.reintroduce("a.txt", VersionVector{{"dB", 99}});
    EXPECT_EQ(entry("a.txt").version, (VersionVector{{"dA", clock.nowMs()}, {"dB", 99}}));

    // The remote version replaces the local one as it stands. The dA counter disappears, because
    // the deletion is recorded here and not made here.
    index.applyRemoteDelete("a.txt", VersionVector{{"dB", 100}}, "h");
    const IndexEntry deleted = entry("a.txt");
    EXPECT_TRUE(deleted.deleted);
    EXPECT_EQ(deleted.version, VersionVector({{"dB", 100}}));
    EXPECT_EQ(deleted.size, 0);
    EXPECT_EQ(deleted.hash, "h");
    // A tombstone is not brought back this way: the call leaves its version untouched.
    index.reintroduce("a.txt", theirs);
    EXPECT_EQ(entry("a.txt").version, VersionVector({{"dB", 100}}));

    const QString local = root.write("b.txt", "fetched");
    // No size is set here, so the 7 checked below has to come from the fetched file. Time and
    // version are taken from this entry.
    IndexEntry winning;
    winning.path = "b.txt";
    winning.mtimeMs = 1700000000123;
    winning.hash = sha256Hex("fetched");
    winning.version = VersionVector{{"dB", 5}};
    runTask(index.applyRemoteAsync("b.txt", winning, local));
    const IndexEntry applied = entry("b.txt");
    EXPECT_EQ(applied.mtimeMs, 1700000000123);
    EXPECT_EQ(applied.size, 7);
    EXPECT_EQ(applied.version, winning.version);
    // The scan that follows sees nothing new in it.
    scan();
    // The version still holds dB's counter alone. Had the scan added one for dA, a download would
    // look like a local edit.
    EXPECT_EQ(entry("b.txt").version, winning.version);
}

// A second scan asked for while one runs (the change watch and the sync
// both scan) must not end before the first: the first one's walk is older
// and would tombstone what the second found.
TEST_F(FolderIndexTest, ScansAskedForTogetherRunOneAfterTheOther)
{
    root.write("kept.txt", "k");
    scan();
    root.write("new.txt", "n");
    bool secondDone = false;
    auto secondScan = [&]() -> QCoro::Task<void> {
        auto scanning = index.scan();
        co_await std::move(scanning);
        secondDone = true;
    };
    // Empty until the hook starts the second scan. The coroutine uses the captures of secondScan,
    // so that lambda has to outlive the task kept here.
    std::optional<QCoro::Task<void>> second;
    cache.setAfterHashHook([&](const QString&) {
        // The second scan hashes files too and comes back into this hook, which must not start a
        // third.
        if (second)
            return;
        // The first scan has walked and is hashing "new.txt" when a file
        // appears and a second scan is asked for.
        root.write("later.txt", "l");
        second.emplace(secondScan());
        QElapsedTimer waited;
        waited.start();
        // Keeps the event loop turning for up to 300 ms, so a second scan that did not wait its
        // turn would have the chance to finish and be caught. When scans queue properly, the full
        // wait is spent.
        while (!secondDone && waited.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    });
    EXPECT_TRUE(scan());
    EXPECT_FALSE(secondDone) << "the second scan ended while the first was still under way";
    ASSERT_TRUE(second);
    runTask(std::move(*second));
    EXPECT_TRUE(secondDone);
    // "later.txt" was written after the first walk, so it is the second scan that finds it. All
    // three must be live once both are done.
    for (const char* path : {"kept.txt", "new.txt", "later.txt"})
        EXPECT_FALSE(entry(path).deleted) << path;
}

// The sync sets entries while a scan may be under way (a download landing,
// a deletion from another device): the scan's walk is older than those and
// must leave them alone.
TEST_F(FolderIndexTest, WhatTheSyncSetsDuringAScanStaysAsTheSyncSetIt)
{
    root.write("gone.txt", "g");
    scan();
    // "gone.txt" already has its hash from the first scan, so this new file supplies the hashing
    // step during which the hook fires.
    root.write("new.txt", "n");
    const VersionVector fetchedVersion{{"dB", 5}};
    const VersionVector goneVersion{{"dB", 6}};
    bool applied = false;
    cache.setAfterHashHook([&](const QString&) {
        if (applied)
            return;
        // Set before the work, so a hash that finishes while the work runs does not start it
        // again.
        applied = true;
        // Both changes contradict the walk already made: it did not see "fetched.txt", which could
        // pass for a deletion, and it did see "gone.txt", which could pass for a file brought
        // back.
        const QString local = root.write("fetched.txt", "fetched");
        IndexEntry winning;
        winning.path = "fetched.txt";
        winning.hash = sha256Hex("fetched");
        winning.version = fetchedVersion;
        runTask(index.applyRemoteAsync("fetched.txt", winning, local));
        QFile::remove(root.path() + "/gone.txt");
        index.applyRemoteDelete("gone.txt", goneVersion);
    });
    scan();
    ASSERT_TRUE(applied);
    // The first pass checks what the overlapping scan left behind, the second checks again after
    // an undisturbed scan.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_FALSE(entry("fetched.txt").deleted) << "pass " << pass;
        EXPECT_EQ(entry("fetched.txt").version, fetchedVersion) << "pass " << pass;
        EXPECT_TRUE(entry("gone.txt").deleted) << "pass " << pass;
        EXPECT_EQ(entry("gone.txt").version, goneVersion) << "pass " << pass;
        // The next scan finds the disk as the sync left it: nothing to change.
        EXPECT_FALSE(scan()) << "pass " << pass;
    }
}

TEST_F(FolderIndexTest, SavesAfterDebounceAndLoadsBack)
{
    root.write("a.txt", "x");
    root.write("d/b.txt", "y");
    scan();
    // The scan leaves the change in memory with a save pending, and flush() writes it without
    // waiting for the delay to pass.
    EXPECT_TRUE(index.isSavePending());
    EXPECT_FALSE(QFile::exists(index.filePath()));
    runTask(index.flush());
    EXPECT_FALSE(index.isDirty());
    EXPECT_EQ(index.filePath(), state.filePath("fs_index_dA.json"));
    QFile file(index.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const json doc = json::parse(file.readAll().toStdString());
    std::vector<std::string> keys;
    for (const auto& [k, v] : doc.items())
        keys.push_back(k);
    // The ordered JSON type keeps keys as they stand in the file, so this also fixes their order.
    EXPECT_EQ(keys, (std::vector<std::string>{"v", "root", "version", "files"}));
    EXPECT_EQ(doc["root"], root.path().toStdString());
    // The folder d has an entry of its own beside the two files.
    EXPECT_EQ(doc["files"].size(), 3u);

    auto again = reopened();
    // No load() is called first: the scan itself picks up the saved state. Otherwise the files
    // would look new and it would return true.
    EXPECT_FALSE(runTask(again->scan()));
    EXPECT_EQ(again->version(), index.version());
    EXPECT_EQ(again->entries(), index.entries());
}

TEST_F(FolderIndexTest, LoadRules)
{
    // An entry is a positional array, and its eighth element marks a folder. An entry with seven
    // is still accepted and read as a file.
    const std::string good = R"(["a.txt",1,2,"h",{"dA":3},0,0,0])";
    struct Case {
        const char* name;
        std::string file;
        qint64 version;
        QStringList paths;
    };
    const std::string r = json(root.path().toStdString()).dump();
    // Damage is handled at two levels. An entry that is too short, not an array or holds a number
    // out of range is skipped alone, while a wrong type such as the size "1" as text empties the
    // whole index. A root that is missing or belongs to another folder also discards everything,
    // since those entries do not describe this tree.
    const Case cases[] = {
        {"good", R"({"v":1,"root":)" + r + R"(,"version":7,"files":[)" + good + "]}", 7, {"a.txt"}},
        {"foreign root", R"({"v":1,"root":"/elsewhere","version":7,"files":[)" + good + "]}", 0, {}},
        {"missing root", R"({"v":1,"version":7,"files":[)" + good + "]}", 0, {}},
        {"other v", R"({"v":2,"root":)" + r + R"(,"version":7,"files":[)" + good + "]}", 0, {}},
        {"seven elements is a file, six skipped",
         R"({"v":1,"root":)" + r +
             R"(,"version":3,"files":[["s",1,2,"h",{},0,0],["t",1,2,"h",{},0],5,["",1,2,"",{},0,0]]})",
         3,
         {"s"}},
        {"wrong type empties",
         R"({"v":1,"root":)" + r + R"(,"version":3,"files":[)" + good + R"(,["b","1",2,"h",{},0,0]]})",
         0,
         {}},
        {"not json", "{", 0, {}},
        {"numbers beyond 64 bits skip their entry",
         R"({"v":1,"root":)" + r + R"(,"version":5,"files":[["big",92233720368547758070,2,"h",{},0,0],)" + good +
             R"(,["neg",-1,2,"h",{},0,0],["vv",1,2,"h",{"dB":18446744073709551615},0,0]]})",
         5,
         {"a.txt"}},
        {"index version beyond 64 bits reads as 0",
         R"({"v":1,"root":)" + r + R"(,"version":1e300,"files":[)" + good + "]}",
         0,
         {"a.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir st;
        // The file must be in place under the name the index will look for before load() runs.
        QFile f(FolderIndex::indexFilePath(st.path(), "dA"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(c.file));
        f.close();
        FolderIndex idx("dA", root.path(), cache, {st.path(), &clock});
        runTask(idx.load());
        EXPECT_EQ(idx.version(), c.version);
        QStringList paths;
        for (const IndexEntry& e : idx.entries())
            paths.append(e.path);
        EXPECT_EQ(paths, c.paths);
        if (c.paths == QStringList{"s"}) {
            EXPECT_FALSE(idx["s"]->isDir);
        }
    }
}

TEST_F(FolderIndexTest, WireForms)
{
    root.write("d/a.txt", "x");
    scan();
    index.seedTombstone("gone.txt");
    const json v1 = index.toWire(false);
    EXPECT_EQ(v1["v"], 1);
    EXPECT_EQ(v1["device"], "dA");
    EXPECT_EQ(v1["version"], index.version());
    // The index holds three entries, the folder, its file and the tombstone. The older form
    // carries two of them, the newer one all three.
    EXPECT_EQ(v1["files"].size(), 2u);
    EXPECT_FALSE(v1.contains("enc"));
    const json v2 = index.toWire(true);
    EXPECT_EQ(v2["v"], 2);
    EXPECT_EQ(v2["files"].size(), 3u);

    json wire = v2;
    // toWire() does not write this key, so it is added by hand. The number 1 counts as set, just
    // as true does below.
    wire["enc"] = 1;
    const auto remote = FolderIndex::parseWire(wire);
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->version, index.version());
    EXPECT_TRUE(remote->enc);
    EXPECT_EQ(remote->files, index.entries());

    const auto parsed = [](const char* text) { return FolderIndex::parseWire(json::parse(text)); };
    EXPECT_FALSE(parsed(R"({"v":3,"files":[]})"));
    EXPECT_FALSE(parsed(R"({"v":1})"));
    EXPECT_FALSE(parsed(R"([1])"));
    // The path "a" appears twice and the later entry wins, giving size 2. The string between them
    // is skipped, and the missing version reads as 0.
    const auto dup = parsed(R"({"v":1,"enc":true,"files":[["a",1,0,"",{},0,0],"junk",["a",2,0,"",{},0,0,0]]})");
    ASSERT_TRUE(dup);
    EXPECT_EQ(dup->version, 0);
    EXPECT_TRUE(dup->enc);
    ASSERT_EQ(dup->files.size(), 1);
    EXPECT_EQ(dup->files.find("a")->size, 2);
    // A hash of the wrong type throws here, whereas load() meets a wrong type by starting empty.
    // Callers of parseWire have to expect both an empty result and this exception.
    EXPECT_THROW(parsed(R"({"v":1,"files":[["a",1,0,7,{},0,0]]})"), IndexFormatError);

    // Numbers no 64-bit integer holds: the version reads as missing, the
    // entries holding them are skipped.
    const auto huge = parsed(R"({"v":2,"version":92233720368547758070,"files":[["a",1,0,"",{"dB":1e19},0,0],)"
                             R"(["b",1,18446744073709551615,"",{},0,0],["c",1,0,"",{"dB":2},0,0]]})");
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->version, 0);
    ASSERT_EQ(huge->files.size(), 1);
    EXPECT_EQ(huge->files.find("c")->version, VersionVector({{"dB", 2}}));
    // One more than the largest signed 64-bit value, so it reads as 0. A fraction that fits is cut
    // down instead: 41.9 gives 41.
    EXPECT_EQ(parsed(R"({"v":1,"version":9223372036854775808,"files":[]})")->version, 0);
    EXPECT_EQ(parsed(R"({"v":1,"version":41.9,"files":[]})")->version, 41);

    // A counter far ahead of the clock would pin the device's own counter
    // for good: its entry is malformed. A day ahead is still clock skew.
    const qint64 now = 1'700'000'000'000;
    // With the time passed in, the limit is 1700000000000 + 86400000 = 1700086400000. Entry b sits
    // exactly on it and stays, c is 1 ms beyond and is dropped, and a holds the largest 64-bit
    // value.
    const auto ahead = FolderIndex::parseWire(
        json::parse(R"({"v":2,"files":[["a",1,0,"",{"dMe":9223372036854775807},0,0],)"
                    R"(["b",1,0,"",{"dMe":1700086400000},0,0],["c",1,0,"",{"dMe":1700086400001},0,0]]})"),
        now);
    ASSERT_TRUE(ahead);
    ASSERT_EQ(ahead->files.size(), 1);
    EXPECT_TRUE(ahead->files.find("b"));
}

TEST_F(FolderIndexTest, ResetAndSweep)
{
    root.write("a.txt", "x");
    scan();
    runTask(index.flush());
    runTask(index.reset());
    EXPECT_TRUE(index.entries().isEmpty());
    EXPECT_EQ(index.version(), 0);
    EXPECT_FALSE(QFile::exists(index.filePath()));
    // After the reset the unchanged file counts as new again, so the scan reports a change.
    EXPECT_TRUE(scan());

    state.write("fs_index_dX.json", R"({"v":1,"root":"","files":[]})");
    state.write("fs_index_dY.json", R"({"v":1,"files":[]})");
    // This one names a root, so it has to survive the sweep even though no such folder is set up
    // here.
    state.write("fs_index_dZ.json", R"({"v":1,"root":"/r","files":[]})");
    state.write("fs_index_bad.json", "{");
    state.write("other.json", R"({"v":1,"root":""})");
    // Not an index file: the name's case counts.
    state.write("FS_INDEX_dW.JSON", R"({"v":1,"root":""})");
    EXPECT_EQ(runTask(FolderIndex::sweepRootlessIndexes(state.path())), 2);
    EXPECT_TRUE(QFile::exists(state.filePath("fs_index_dZ.json")));
    EXPECT_TRUE(QFile::exists(state.filePath("other.json")));
    EXPECT_TRUE(QFile::exists(state.filePath("FS_INDEX_dW.JSON")));
    // A state folder that does not exist counts as nothing to sweep, not as an error.
    EXPECT_EQ(runTask(FolderIndex::sweepRootlessIndexes(state.filePath("none"))), 0);
}

TEST_F(FolderIndexTest, DeviceKeyCannotLeaveTheStateFolder)
{
    EXPECT_EQ(FolderIndex::indexFilePath("/s", "d1"), "/s/fs_index_d1.json");
    // Slashes are escaped, so the key stays within a single file name. The dots may remain,
    // because after the prefix they no longer form a parent-folder step.
    EXPECT_EQ(FolderIndex::indexFilePath("/s", "../x/y"), "/s/fs_index_..%2Fx%2Fy.json");
}

TEST_F(FolderIndexTest, ManualDeleteMarksTheIndex)
{
    root.write("docs/sub/a.txt", "a");
    root.write("docs/b.txt", "b");
    scan();
    root.write("docs/new.txt", "not indexed yet");
    root.write("docs/.hidden", "h");
    // Collected while the files are still on disk, since the list includes paths the index does
    // not know yet.
    const auto doomed = doomedPathsOf(root.filePath("docs"), &index);
    ASSERT_FALSE(doomed.isEmpty());
    EXPECT_EQ(doomed.first(), (DoomedPath{.path = "docs", .isDir = true}));
    // The folders docs and docs/sub, the files a.txt, b.txt and new.txt, and the hidden one, which
    // is listed here even though it gets no tombstone later.
    EXPECT_EQ(doomed.size(), 6);
    EXPECT_TRUE(doomed.contains(DoomedPath{.path = "docs/sub", .isDir = true}));
    EXPECT_TRUE(doomed.contains(DoomedPath{.path = "docs/new.txt", .isDir = false}));
    // Without an index, for a missing path, and for the root itself the list comes back empty.
    EXPECT_TRUE(doomedPathsOf(root.filePath("docs"), nullptr).isEmpty());
    EXPECT_TRUE(doomedPathsOf(root.filePath("missing"), &index).isEmpty());
    EXPECT_TRUE(doomedPathsOf(root.path(), &index).isEmpty());

    FileTrash trash(root.path(), 3, &clock);
    EXPECT_TRUE(runTask(deleteToTrashAndMarkIndex(root.filePath("docs"), &index, trash)));
    EXPECT_FALSE(QFile::exists(root.filePath("docs")));
    // Unknown paths got tombstones at once, hidden ones none, and the index
    // is on disk already.
    EXPECT_TRUE(entry("docs/new.txt").deleted);
    EXPECT_FALSE(index["docs/.hidden"]);
    // A path the index already knows stays live for now. The scan below finds it missing and
    // records the deletion.
    EXPECT_FALSE(entry("docs/b.txt").deleted);
    EXPECT_FALSE(index.isDirty());
    EXPECT_TRUE(QFile::exists(index.filePath()));
    scan();
    EXPECT_TRUE(entry("docs/b.txt").deleted);
    // A failed move leaves the index alone.
    const qint64 v = index.version();
    // The root itself cannot be moved to the trash, which makes it a simple way to get a failed
    // move.
    EXPECT_FALSE(runTask(deleteToTrashAndMarkIndex(root.path(), &index, trash)));
    EXPECT_EQ(index.version(), v);
}
