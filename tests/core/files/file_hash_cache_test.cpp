/*
 * Tests file hashing and the cache that spares unchanged files a second read. Some hashes are
 * checked against the openssl command line tool, which has to be installed for that. The cache
 * tests build their own folders and executors, and the inline and background counters tell whether
 * a file was hashed or answered from the cache. The saved JSON file is tested from both sides:
 * written by one cache and read by the next, and written by hand to try odd contents and the entry
 * cap.
 */
#include "core/concurrency/executors.h"
#include "core/files/content_hash.h"
#include "core/files/file_hash_cache.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <utime.h>

using namespace orbvane;
using json = nlohmann::ordered_json;

namespace {

// With -r the tool prints the digest first and a space after it, so the part before the first
// space is the hash. If openssl cannot be started the output is empty and so is the result, which
// makes the comparison fail.
QString opensslSha256(const QString& path)
{
    QProcess p;
    p.start("openssl", {"dgst", "-sha256", "-r", path});
    p.waitForFinished(60000);
    return QString::fromLatin1(p.readAllStandardOutput().split(' ').first());
}

// ASSERT macros return from the function they stand in without a value, so this helper and the
// next must return void.
void writeSized(const QString& path, qint64 size)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray block(1 << 20, 'z');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 7);
    // The last block is cut to what is left: 1 MiB + 3 bytes is written as one full block and then
    // 3 bytes. Size 0 skips the loop, and the open alone leaves an empty file.
    for (qint64 left = size; left > 0; left -= block.size())
        f.write(block.constData(), std::min<qint64>(left, block.size()));
}

void setMtimeSeconds(const QString& path, qint64 seconds)
{
    struct utimbuf times {};
    times.actime = times.modtime = time_t(seconds);
    ASSERT_EQ(::utime(path.toUtf8().constData(), &times), 0);
}

} // namespace

TEST(ContentHash, MatchesOpenssl)
{
    test::TempDir dir;
    for (qint64 size : {0, 1, 1 << 20, (1 << 20) + 3}) {
        const QString path = dir.filePath(QString::number(size));
        writeSized(path, size);
        EXPECT_EQ(sha256HexOfFile(path), opensslSha256(path)) << size;
    }
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_FALSE(sha256HexOfFile(dir.filePath("missing")));
}

TEST(FileHashCache, InlineBelowAndBackgroundFromEightMebibytes)
{
    test::TempDir state, files;
    Executors executors;
    FileHashCache cache(state.path(), executors);
    const QString small = files.filePath("small"), large = files.filePath("large");
    // One byte below the threshold is still hashed inline; a file of exactly the threshold goes to
    // the background.
    writeSized(small, FileHashCache::kBackgroundThreshold - 1);
    writeSized(large, FileHashCache::kBackgroundThreshold);
    EXPECT_EQ(test::runTask(cache.hashOf(small)), opensslSha256(small));
    EXPECT_EQ(cache.inlineHashCount(), 1);
    EXPECT_EQ(cache.backgroundHashCount(), 0);
    EXPECT_EQ(test::runTask(cache.hashOf(large)), opensslSha256(large));
    EXPECT_EQ(cache.backgroundHashCount(), 1);
    // Unchanged files come from the cache.
    test::runTask(cache.hashOf(small));
    test::runTask(cache.hashOf(large));
    EXPECT_EQ(cache.inlineHashCount() + cache.backgroundHashCount(), 2);
}

TEST(FileHashCache, NoneForFoldersAndMissingPaths)
{
    test::TempDir state, files;
    Executors executors;
    FileHashCache cache(state.path(), executors);
    EXPECT_FALSE(test::runTask(cache.hashOf(files.path())));
    EXPECT_FALSE(test::runTask(cache.hashOf(files.filePath("missing"))));
}

TEST(FileHashCache, ChangedSizeOrTimeIsHashedAgain)
{
    test::TempDir state, files;
    Executors executors;
    FileHashCache cache(state.path(), executors);
    const QString path = files.write("f", "one");
    setMtimeSeconds(path, 1000);
    const auto first = test::runTask(cache.hashOf(path));
    // Both texts are three bytes long, and the time is set back to 1000, so nothing the cache
    // compares has changed. The answer stays the hash of "one" until the time moves.
    files.write("f", "two");
    setMtimeSeconds(path, 1000);
    // Same size and time: the cache answers without reading.
    EXPECT_EQ(test::runTask(cache.hashOf(path)), first);
    setMtimeSeconds(path, 2000);
    EXPECT_EQ(test::runTask(cache.hashOf(path)), sha256Hex("two"));
    EXPECT_EQ(cache.inlineHashCount(), 2);
}

TEST(FileHashCache, FileChangedWhileHashingIsNotCached)
{
    test::TempDir state, files;
    Executors executors;
    FileHashCache cache(state.path(), executors);
    const QString path = files.write("f", "before");
    bool changeIt = true;
    // The hook runs between the hashing and the cache's last look at the file. It rewrites the
    // file on the first call alone, so the second hashOf finds a file that holds still.
    cache.setAfterHashHook([&](const QString&) {
        if (changeIt)
            files.write("f", "before, and more");
        changeIt = false;
    });
    EXPECT_EQ(test::runTask(cache.hashOf(path)), sha256Hex("before"));
    EXPECT_FALSE(cache.entry(path));
    EXPECT_EQ(test::runTask(cache.hashOf(path)), sha256Hex("before, and more"));
    EXPECT_TRUE(cache.entry(path));
    EXPECT_EQ(cache.inlineHashCount(), 2);
}

TEST(FileHashCache, SavesAfterDebounceAndReloads)
{
    test::TempDir state, files;
    Executors executors;
    const QString path = files.write("f", "content");
    {
        FileHashCache cache(state.path(), executors);
        test::runTask(cache.hashOf(path));
        EXPECT_TRUE(cache.isSavePending());
        // Hashing merely marks a save as pending; flush() writes the file without waiting for the
        // delay.
        EXPECT_FALSE(QFile::exists(cache.filePath()));
        cache.flush();
        EXPECT_FALSE(cache.isSavePending());
    }
    QFile file(state.filePath("fs_hash_cache.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const json doc = json::parse(file.readAll().toStdString());
    EXPECT_EQ(doc["v"], 1);
    ASSERT_TRUE(doc["e"].contains(path.toStdString()));
    EXPECT_EQ(doc["e"][path.toStdString()][2], sha256Hex("content").toStdString());

    FileHashCache again(state.path(), executors);
    EXPECT_EQ(test::runTask(again.hashOf(path)), sha256Hex("content"));
    EXPECT_EQ(again.inlineHashCount(), 0);
}

TEST(FileHashCache, LoadToleratesShapesButNotTypes)
{
    struct Case {
        const char* name;
        json entries;
        qsizetype loaded;
    };
    // An entry that is no list of three is skipped by itself, but a list of three with a wrong
    // type in it discards all the entries. A fraction such as 3.9 still passes as a number.
    const Case cases[] = {
        {"good entries", json::object({{"/a", {1, 2, "h"}}, {"/b", {3.9, 4, "h"}}}), 2},
        {"other shapes skipped",
         json::object({{"/a", {1, 2, "h"}}, {"/b", {1, 2}}, {"/c", "x"}, {"/d", {1, 2, "h", 4}}}), 1},
        {"wrong type empties", json::object({{"/a", {1, 2, "h"}}, {"/b", {"1", 2, "h"}}}), 0},
        {"hash not a text empties", json::object({{"/a", {1, 2, 3}}}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir state;
        Executors executors;
        state.write("fs_hash_cache.json", QByteArray::fromStdString(json{{"v", 1}, {"e", c.entries}}.dump()));
        FileHashCache cache(state.path(), executors);
        EXPECT_EQ(cache.size(), c.loaded);
    }
    for (const char* text : {"not json", "[]", "{\"v\":2,\"e\":{\"/a\":[1,2,\"h\"]}}", "{\"v\":1,\"e\":[]}"}) {
        test::TempDir state;
        Executors executors;
        state.write("fs_hash_cache.json", text);
        FileHashCache cache(state.path(), executors);
        EXPECT_EQ(cache.size(), 0) << text;
    }
}

TEST(FileHashCache, CapDropsVanishedThenEverything)
{
    // The app's cap; the cases run with a small one.
    EXPECT_EQ(FileHashCache::Options{}.maxEntries, 20000);
    const FileHashCache::Options capped{.maxEntries = 5};

    struct Case {
        const char* name;
        int missing;
        int present;
        qsizetype saved; // with the entry of the file hashed on top
    };
    // The file hashed on top counts as well. 2 + 2 + 1 = 5 is not over the cap of 5, so even
    // vanished files stay. 5 + 1 + 1 = 7 is over, and dropping the 5 vanished leaves 2. 0 + 5 + 1
    // = 6 has nothing vanished to drop, so everything goes and 0 are saved.
    const Case cases[] = {
        {"at the cap: nothing goes", 2, 2, 5},
        {"over the cap: only vanished files go", 5, 1, 2},
        {"still over with living files only: everything goes", 0, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir state, files;
        Executors executors;
        // Size, time and hash are made up; for the cap it matters just whether the path exists.
        json entries = json::object();
        for (int i = 0; i < c.missing; ++i)
            entries[files.filePath("gone" + QString::number(i)).toStdString()] = {1, 1, "h"};
        for (int i = 0; i < c.present; ++i)
            entries[files.write("p" + QString::number(i), "y").toStdString()] = {1, 1, "h"};
        state.write("fs_hash_cache.json", QByteArray::fromStdString(json{{"v", 1}, {"e", entries}}.dump()));
        {
            FileHashCache cache(state.path(), executors, capped);
            test::runTask(cache.hashOf(files.write("trigger", "t")));
            cache.flush();
        }
        FileHashCache reread(state.path(), executors, capped);
        EXPECT_EQ(reread.size(), c.saved);
    }
}
