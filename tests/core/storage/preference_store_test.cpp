/*
 * Exercises PreferenceStore as a copy in memory backed by a JSON file. A setter changes the copy
 * at once and returns a task that finishes when the change is on disk; changes made close together
 * share one file write. Tests therefore hold unfinished tasks to look at the state in between, and
 * open a second store on the same path to see what the file really holds. The rest covers damaged
 * files, failed writes and reloads after another writer has changed the file.
 */
#include "core/storage/preference_store.h"
#include "tests/support/file_mode.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace orbvane;
using orbvane::test::runTask;
using orbvane::test::TempDir;

// --- round trips ------------------------------------------------------------

TEST(PreferenceStore, ValuesSurviveReopenWithTheirTypes)
{
    TempDir dir;
    const auto path = dir.filePath("prefs.json");
    {
        PreferenceStore store(path);
        runTask(store.setBool("b", true));
        runTask(store.setInt("i", 9007199254740993LL)); // beyond a double's exact range
        runTask(store.setString("s", QStringLiteral("Корзина \"x\"")));
        // The empty last element must survive as an element, not be dropped.
        runTask(store.setStringList("l", {"home=192.168.1.10:443", ""}));
    }
    PreferenceStore again(path);
    EXPECT_EQ(again.getBool("b"), true);
    // Passing through a double would give 9007199254740992, one less, so the store has to keep
    // integers as integers.
    EXPECT_EQ(again.getInt("i"), 9007199254740993LL);
    EXPECT_EQ(again.getString("s"), QStringLiteral("Корзина \"x\""));
    EXPECT_EQ(again.getStringList("l"), (QStringList{"home=192.168.1.10:443", ""}));
    // Getters without a fallback tell an absent key from an empty value.
    EXPECT_EQ(again.getString("absent"), std::nullopt);
}

// Server passwords and keys live in the file: only its user reads it, and
// a file left readable by an older version is mended when it is opened.
TEST(PreferenceStore, TheFileIsTheUsersAlone)
{
    TempDir dir;
    const auto path = dir.filePath("prefs.json");
    {
        PreferenceStore store(path);
        runTask(store.setString("servers", QStringLiteral("password")));
    }
    EXPECT_EQ(test::fileMode(path), 0600);
    // Widens the mode behind the store's back. Opening alone has to bring back 0600, as no write
    // follows.
    test::setFileMode(path, 0644);
    PreferenceStore again(path);
    EXPECT_EQ(test::fileMode(path), 0600);
    EXPECT_EQ(again.getString("servers"), QStringLiteral("password"));
}

TEST(PreferenceStore, FileIsFlatJsonWithTheKeyPrefix)
{
    TempDir dir;
    const auto path = dir.filePath("prefs.json");
    PreferenceStore store(path);
    runTask(store.setStringList("orbvane.selfserver.lan_probes.v1", {"a=10.0.0.1:443"}));
    const auto text = dir.read("prefs.json");
    // Fixes the exact layout: the "pref." prefix before the key, two spaces of indent per level
    // and one list element to a line. Other readers of the file may count on the prefix.
    EXPECT_TRUE(text.contains("\"pref.orbvane.selfserver.lan_probes.v1\": [\n    \"a=10.0.0.1:443\"\n  ]"))
        << text.toStdString();
}

TEST(PreferenceStore, WriteUpdatesCopyBeforeItIsPersisted)
{
    TempDir dir;
    PreferenceStore store(dir.filePath("p.json"));
    // The task is kept and not yet waited for, so the value seen next comes from memory alone.
    auto task = store.setString("k", "v");
    EXPECT_EQ(store.getString("k"), QStringLiteral("v"));
    runTask(std::move(task));
    auto removal = store.remove("k");
    EXPECT_FALSE(store.contains("k"));
    runTask(std::move(removal));
    // A temporary second store reads the file, which shows the removal reached the disk and not
    // just the copy.
    EXPECT_FALSE(PreferenceStore(dir.filePath("p.json")).contains("k"));
}

TEST(PreferenceStore, ManyWritesLandInOrder)
{
    TempDir dir;
    const auto path = dir.filePath("p.json");
    {
        PreferenceStore store(path);
        // Holds all fifty tasks before any is waited for, so the writes are queued together and
        // the last value, 49, has to win.
        std::vector<QCoro::Task<void>> pending;
        for (int i = 0; i < 50; ++i)
            pending.push_back(store.setInt("n", i));
        for (auto& t : pending)
            runTask(std::move(t));
    }
    EXPECT_EQ(PreferenceStore(path).getInt("n"), 49);
}

// --- types and damaged files -------------------------------------------------

TEST(PreferenceStore, ReadOfAnotherTypeIsATypeError)
{
    TempDir dir;
    PreferenceStore store(dir.filePath("p.json"));
    runTask(store.setString("k", "true"));
    // The text "true" is not converted to a bool. A failed read also leaves the value alone, as
    // the last check shows.
    EXPECT_THROW(store.getBool("k"), PreferenceTypeError);
    EXPECT_THROW(store.getInt("k"), PreferenceTypeError);
    EXPECT_THROW(store.getStringList("k"), PreferenceTypeError);
    EXPECT_EQ(store.getString("k"), QStringLiteral("true"));
}

TEST(PreferenceStore, UnknownEntriesAreKeptAndReadAsTypeErrors)
{
    TempDir dir;
    // Three entries the store has no getter for: a fraction, a list with a number among its texts,
    // and a key without the prefix.
    dir.write("p.json", R"({"pref.d": 1.5, "pref.mixed": ["a", 1], "other.key": {"x": 1}})");
    {
        PreferenceStore store(dir.filePath("p.json"));
        EXPECT_THROW(store.getInt("d"), PreferenceTypeError);
        EXPECT_THROW(store.getStringList("mixed"), PreferenceTypeError);
        // Any write saves the whole file again, so entries the store does not understand have to
        // be carried over or they would be lost here.
        runTask(store.setBool("new", true));
    }
    const auto text = QString::fromUtf8(dir.read("p.json"));
    EXPECT_TRUE(text.contains("\"other.key\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"pref.d\": 1.5")) << text.toStdString();
}

TEST(PreferenceStore, CorruptFileIsMovedAsideNotLost)
{
    TempDir dir;
    dir.write("p.json", "{ not json");
    PreferenceStore store(dir.filePath("p.json"));
    // Opening a damaged file does not throw; the store starts empty.
    EXPECT_TRUE(store.keys().isEmpty());
    // The name ends in a part that varies, hence the wildcard. Exactly one copy is expected, with
    // the original bytes.
    const auto aside = QDir(dir.path()).entryList({"p.json.corrupt-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(dir.read(aside.first()), QByteArray("{ not json"));
}

TEST(PreferenceStore, FailedPersistFailsTheWriteButKeepsTheValueInMemory)
{
    TempDir dir;
    // A plain file takes the place of the parent folder, so the store's file can never be created
    // beneath it.
    dir.write("blocker", "a file where the folder should be");
    PreferenceStore store(dir.filePath("blocker/p.json"));
    EXPECT_THROW(runTask(store.setBool("k", true)), PreferenceWriteError);
    // The exception tells the caller the value is not on disk, but this run goes on using it.
    EXPECT_EQ(store.getBool("k"), true);
}

// --- write bursts ---------------------------------------------------------------

TEST(PreferenceStore, BurstOfWritesIsOneFileWrite)
{
    TempDir dir;
    const auto path = dir.filePath("p.json");
    PreferenceStore store(path);
    // Settles anything still queued, so that the difference below counts the burst alone.
    runTask(store.flush());
    const auto before = store.fileWrites();
    std::vector<QCoro::Task<void>> burst;
    for (int i = 0; i < 5; ++i)
        burst.push_back(store.setInt(QStringLiteral("k%1").arg(i), i));
    // Removes a key set earlier in the same burst. Order matters even when changes are merged:
    // with the two swapped, k0 would end up on disk.
    burst.push_back(store.remove("k0"));
    for (auto& write : burst)
        runTask(std::move(write));
    // Five sets and one removal make six changes, all covered by a single write of the file.
    EXPECT_EQ(store.fileWrites() - before, 1);
    PreferenceStore onDisk(path);
    EXPECT_FALSE(onDisk.contains("k0"));
    EXPECT_EQ(onDisk.getInt("k4"), 4);
}

TEST(PreferenceStore, WriteMadeWhileTheFileIsWrittenWaitsForTheNextWrite)
{
    TempDir dir;
    const auto path = dir.filePath("p.json");
    PreferenceStore store(path);
    auto first = store.setString("a", "1");
    // Turns the event loop until the first write is counted. Without this the next two changes
    // would join it and there would be just one write.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.fileWrites() == 1; }));
    auto during = store.setString("b", "2");
    auto after = store.setString("a", "3");
    // Waiting for the later task first shows it does not finish with the earlier write: once it is
    // done, b must be readable from disk.
    runTask(std::move(during));
    EXPECT_EQ(PreferenceStore(path).getString("b"), QStringLiteral("2"));
    runTask(std::move(first));
    runTask(std::move(after));
    EXPECT_EQ(PreferenceStore(path).getString("a"), QStringLiteral("3"));
    // Three changes, two writes: a=1 in the first, then b=2 and a=3 together in the second.
    EXPECT_EQ(store.fileWrites(), 2);
}

TEST(PreferenceStore, EveryWriteOfAFailedBurstFails)
{
    TempDir dir;
    dir.write("blocker", "a file where the folder should be");
    PreferenceStore store(dir.filePath("blocker/p.json"));
    std::vector<QCoro::Task<void>> burst;
    for (int i = 0; i < 3; ++i)
        burst.push_back(store.setInt(QStringLiteral("k%1").arg(i), i));
    // The burst shares one attempt, but every caller has to learn of the failure, not just the
    // first.
    for (auto& write : burst)
        EXPECT_THROW(runTask(std::move(write)), PreferenceWriteError);
    // A failed attempt counts as a file write, and it is not repeated for each waiting task.
    EXPECT_EQ(store.fileWrites(), 1);
    EXPECT_EQ(store.getInt("k2"), 2);
}

TEST(PreferenceStore, WritesQueuedBeforeTheStoreGoesAreOnDisk)
{
    TempDir dir;
    const auto path = dir.filePath("p.json");
    {
        // The inner scope matters: leaving it destroys the store while both writes may still be
        // queued, so the destructor has to get them to disk.
        PreferenceStore store(path);
        // Not awaited, as the repositories do for one-time copies.
        store.setBool("unawaited", true);
        store.setInt("also", 7);
    }
    PreferenceStore again(path);
    EXPECT_EQ(again.getBool("unawaited"), true);
    EXPECT_EQ(again.getInt("also"), 7);
}

// --- reload ------------------------------------------------------------------

TEST(PreferenceStore, ReloadSeesAnotherWritersValues)
{
    TempDir dir;
    const auto path = dir.filePath("p.json");
    // Each store has its own copy of the same file, as two processes would.
    PreferenceStore mine(path);
    runTask(mine.setBool("fs_sync_devices", true));
    runTask(mine.setString("gone", "x"));
    {
        PreferenceStore other(path);
        runTask(other.setBool("fs_sync_devices", false));
        runTask(other.remove("gone"));
    }
    EXPECT_EQ(mine.getBool("fs_sync_devices"), true) << "the copy is not re-read on its own";
    runTask(mine.reload());
    EXPECT_EQ(mine.getBool("fs_sync_devices"), false);
    // A reload replaces the copy instead of merging into it, so keys the other writer removed go
    // away too.
    EXPECT_FALSE(mine.contains("gone"));
}

TEST(PreferenceStore, ReloadLandsPendingWritesFirst)
{
    TempDir dir;
    const auto path = dir.filePath("p.json");
    PreferenceStore store(path);
    // Still pending when the reload starts. Reading the file without writing first would drop the
    // 7 from memory.
    auto writing = store.setInt("n", 7);
    runTask(store.reload());
    EXPECT_EQ(store.getInt("n"), 7);
    runTask(std::move(writing));
}

TEST(PreferenceStore, ReloadRightAfterAWriteReadsWhatTheFileSaysSince)
{
    TempDir dir;
    const auto path = dir.filePath("p.json");
    PreferenceStore store(path);
    auto writing = store.setInt("n", 7);
    // Start the write, then wait for it on disk without turning the loop
    // again, so the store still counts it as under way, as it does until its
    // next turn.
    QCoreApplication::sendPostedEvents();
    // Gives empty bytes while the file cannot be opened, so the wait below simply goes on until it
    // appears.
    const auto onDisk = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    while (!onDisk().contains("7"))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Plays another writer who changes 7 to 9 after the store's own write has landed.
    dir.write("p.json", R"({"pref.n": 9})");
    runTask(store.reload());
    // The reload must see that nothing is left to save. Writing its copy first would put 7 back
    // and lose the 9.
    EXPECT_EQ(store.getInt("n"), 9);
    EXPECT_EQ(store.fileWrites(), 1) << "the memory copy was written back over the file";
    runTask(std::move(writing));
}

TEST(PreferenceStore, FailedReloadKeepsTheCopy)
{
    TempDir dir;
    const auto path = dir.filePath("p.json");
    PreferenceStore store(path);
    runTask(store.setInt("n", 7));
    // On disk before the file is spoilt, or the write would mend it.
    runTask(store.flush());
    // Valid JSON, but an array where an object is needed, so the reload has to check the shape as
    // well as the syntax.
    dir.write("p.json", "[1, 2]");
    EXPECT_THROW(runTask(store.reload()), PreferenceReadError);
    EXPECT_EQ(store.getInt("n"), 7);
    // Opening a damaged file moves it aside; a reload still has a good copy in memory and leaves
    // the file as it is.
    EXPECT_EQ(dir.read("p.json"), QByteArray("[1, 2]")) << "a reload never moves the file aside";
}
