// The manifest sync of a folder with one peer's WebDAV tree: our own server
// in process, and a scripted peer for refusals and hostile listings.
#include "core/concurrency/executors.h"
#include "core/files/file_hash_cache.h"
#include "core/files/file_trash.h"
#include "core/fileserver/folder_sync_service.h"
#include "core/net/http_client.h"
#include "core/webdav/webdav_server.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace orbvane::test {
namespace {

// Runs single passes of the folder sync and then compares both trees, the counts and the returned
// manifest. The fixture serves the `remote` folder through a WebDavServer on the loopback address,
// so a test can prepare and inspect either side as plain files. The manifest ties passes together:
// it goes back in as `previous` and lets the next pass tell a deleted file from a new one. The
// FolderSyncPeer tests use a FakeHttpServer instead, with fixed replies and a request log.
class FolderSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        local = dir.filePath(QStringLiteral("local"));
        remote = dir.filePath(QStringLiteral("remote"));
        QDir().mkpath(local);
        QDir().mkpath(remote);
        server = std::make_unique<WebDavServer>(executors, hashCache);
        auto& config = server->config();
        config.root = remote;
        config.user = QStringLiteral("u");
        config.password = QStringLiteral("p");
        // Port 0 lets the system pick a free port; base() asks boundPort() for the real one, so it
        // is of use only after start().
        config.port = 0;
        config.bindAddress = QHostAddress::LocalHost;
        runTask(server->start());
    }
    void TearDown() override { runTask(server->stop()); }
    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server->boundPort())); }
    static void write(const QString& root, const QString& path, const QByteArray& content, qint64 mtimeMs = 0)
    {
        const QString file = root + QLatin1Char('/') + path;
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
        // The bytes have to reach the file before its time is set: a buffered write at close would
        // stamp it with the current time again.
        out.flush();
        if (mtimeMs > 0) {
            out.setFileTime(QDateTime::fromMSecsSinceEpoch(mtimeMs), QFileDevice::FileModificationTime);
        }
    }
    // A file that is missing reads as empty, so a match with non-empty content also shows that the
    // file exists.
    static QByteArray read(const QString& root, const QString& path)
    {
        QFile in(root + QLatin1Char('/') + path);
        in.open(QIODevice::ReadOnly);
        return in.readAll();
    }
    static bool exists(const QString& root, const QString& path)
    {
        return QFileInfo::exists(root + QLatin1Char('/') + path);
    }
    // Each call builds a new service, so what one pass hands to the next is the manifest, the two
    // trees, the hash cache and the trash, and no state inside the service.
    SyncResult sync(const QSet<QString>& previous)
    {
        FolderSyncService service(hashCache, http, executors);
        return runTask(service.syncFolder(previous, local, QStringLiteral("p"), base(), trash, QStringLiteral("u")));
    }

    TempDir dir;
    TempDir state;
    QString local;
    QString remote;
    Executors executors;
    HttpClient http;
    FileHashCache hashCache{state.path(), executors};
    std::unique_ptr<WebDavServer> server;
    // Spells out the path instead of using `local`, which is still empty when members are
    // initialised and gets its value only in SetUp().
    FileTrash trash{dir.filePath(QStringLiteral("local")), 3};
};

// A path on one side only is new when `previous` lacks it and deleted when `previous` has it. The
// first pass starts from an empty manifest and copies 2 files up and 2 down; the second knows all
// 4, so the 2 removed ones are deleted on the other side and the manifest shrinks to 2.
TEST_F(FolderSync, FirstPassCopiesBothWaysThenCarriesDeletions)
{
    write(local, "mine/a.txt", "a");
    write(local, "top.txt", "top");
    write(remote, "theirs/b.txt", "b");
    write(remote, "theirs/deeper/c.txt", "c");
    QDir().mkpath(local + QStringLiteral("/empty/inner"));
    auto result = sync({});
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.uploaded, 2);
    EXPECT_EQ(result.downloaded, 2);
    EXPECT_EQ(result.deleted, 0);
    EXPECT_EQ(result.manifest, (QSet<QString>{"mine/a.txt", "top.txt", "theirs/b.txt", "theirs/deeper/c.txt"}));
    EXPECT_EQ(read(remote, "mine/a.txt"), "a");
    EXPECT_EQ(read(local, "theirs/deeper/c.txt"), "c");
    EXPECT_FALSE(exists(remote, "empty/inner")) << "empty folders are not created on the peer";

    QFile::remove(local + QStringLiteral("/mine/a.txt"));
    QFile::remove(remote + QStringLiteral("/theirs/b.txt"));
    result = sync(result.manifest);
    EXPECT_EQ(result.deleted, 2);
    EXPECT_FALSE(exists(remote, "mine/a.txt"));
    EXPECT_FALSE(exists(local, "theirs/b.txt"));
    EXPECT_EQ(result.manifest, (QSet<QString>{"top.txt", "theirs/deeper/c.txt"}));
    // The deletion taken over from the peer moves b.txt to the trash under its old folder, its
    // name continued by `~`. mine/a.txt was removed by the test itself and does not pass through
    // the trash.
    QDirIterator it(local + QStringLiteral("/Корзина"), QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(it.hasNext());
    EXPECT_TRUE(it.next().contains(QStringLiteral("theirs/b~")));
}

TEST_F(FolderSync, LaterTimeWinsEqualTimesChangeNothing)
{
    // Rounded down to a whole second, as HTTP dates carry no milliseconds: a time ending in 789 ms
    // ends in 000. Going back 100 s keeps `t + 5000` in the past as well, so the rule for times
    // ahead of the clock plays no part.
    const qint64 t = QDateTime::currentMSecsSinceEpoch() / 1000 * 1000 - 100000;
    write(local, "newer-here.txt", "local v2", t + 5000);
    write(remote, "newer-here.txt", "remote v1", t);
    write(local, "newer-there.txt", "local v1", t);
    write(remote, "newer-there.txt", "remote v2", t + 5000);
    write(local, "tie.txt", "local tie", t);
    write(remote, "tie.txt", "remote tie", t);
    const auto result = sync({"newer-here.txt", "newer-there.txt", "tie.txt"});
    EXPECT_EQ(result.uploaded, 1);
    EXPECT_EQ(result.downloaded, 1);
    EXPECT_EQ(read(remote, "newer-here.txt"), "local v2");
    EXPECT_EQ(read(local, "newer-there.txt"), "remote v2");
    EXPECT_EQ(read(local, "tie.txt"), "local tie");
    EXPECT_EQ(read(remote, "tie.txt"), "remote tie");
    EXPECT_EQ(sync(result.manifest).uploaded + sync(result.manifest).downloaded, 0) << "a second pass is quiet";
}

// A peer whose clock runs an hour ahead: its time counts as now, so our
// copy carries no future time (which would beat every later edit here),
// and the local file it replaced is kept in the trash.
TEST_F(FolderSync, AFutureRemoteTimeCountsAsNowAndTheReplacedFileGoesToTheTrash)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch() / 1000 * 1000;
    write(local, "doc.txt", "local edit", now - 60'000);
    // The peer's time is an hour ahead. Taken as now it is still 60 s later than the local edit,
    // so the remote file wins.
    write(remote, "doc.txt", "remote, clock ahead", now + 3'600'000);
    const auto result = sync({"doc.txt"});
    EXPECT_EQ(result.downloaded, 1);
    EXPECT_EQ(read(local, "doc.txt"), "remote, clock ahead");
    EXPECT_LE(QFileInfo(local + QStringLiteral("/doc.txt")).lastModified().toMSecsSinceEpoch(),
              QDateTime::currentMSecsSinceEpoch());
    QDirIterator it(local + QStringLiteral("/Корзина"), QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(it.hasNext()) << "the replaced file is kept";
    const QString kept = it.next();
    EXPECT_TRUE(kept.contains(QStringLiteral("/doc~"))) << kept.toStdString();
    EXPECT_EQ(read(QFileInfo(kept).path(), QFileInfo(kept).fileName()), "local edit");
    // Hidden files are listed too, to catch a temporary download under a dot name; the trash
    // folder is left out because the filter takes files only.
    EXPECT_EQ(QDir(local).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.txt"}) << "no download left over";
}

// A fetched file takes the time the listing gives it, also when that time
// lies in the past: with the time of its download instead it would count as
// a newer local edit and go back up on the next pass.
TEST_F(FolderSync, AFetchedFileKeepsTheListingsTimeFromThePast)
{
    const qint64 listed = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC).toMSecsSinceEpoch();
    write(remote, "new.txt", "only there", listed);
    // doc.txt is one day (86,400,000 ms) older here and gets replaced, while new.txt has no local
    // file at all; both ways to a download must set the time.
    write(local, "doc.txt", "older here", listed - 86'400'000);
    write(remote, "doc.txt", "newer there", listed);
    const auto result = sync({"doc.txt"});
    EXPECT_EQ(result.downloaded, 2);
    for (const char* name : {"new.txt", "doc.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(QFileInfo(local + QLatin1Char('/') + QLatin1String(name)).lastModified().toMSecsSinceEpoch(), listed);
    }
    EXPECT_EQ(read(local, "doc.txt"), "newer there");
    const auto again = sync(result.manifest);
    EXPECT_EQ(again.uploaded + again.downloaded, 0) << "a second pass is quiet";
}

// Dot names are skipped on both sides and `#notes` also below another folder, but the trash name
// counts only directly under the root. So of the five files just sub/Корзина/x.txt travels and
// enters the manifest.
TEST_F(FolderSync, HiddenServiceAndTrashFoldersNeverSynced)
{
    write(local, ".hidden", "h");
    write(local, "Корзина/old.txt", "trashed");
    write(local, "a/#notes/n.txt", "nested service folder");
    write(remote, ".secret", "s");
    write(local, "sub/Корзина/x.txt", "only the top-level trash is special");
    const auto result = sync({});
    EXPECT_FALSE(exists(remote, ".hidden"));
    EXPECT_FALSE(exists(remote, "Корзина"));
    EXPECT_FALSE(exists(remote, "a/#notes"));
    EXPECT_FALSE(exists(local, ".secret"));
    EXPECT_EQ(read(remote, "sub/Корзина/x.txt"), "only the top-level trash is special");
    EXPECT_EQ(result.manifest, QSet<QString>{"sub/Корзина/x.txt"});
}

// A failed listing must hand back the manifest unchanged: with an empty one the next pass would
// take files deleted since the last good pass for new ones and copy them back.
TEST(FolderSyncPeer, RefusalsKeepTheManifest)
{
    TempDir dir;
    TempDir state;
    Executors executors;
    HttpClient http;
    FileHashCache hashCache{state.path(), executors};
    FileTrash trash(dir.path(), 3);
    FakeHttpServer peer;
    peer.on("PROPFIND", "/forbidden/", FakeHttpReply{.status = 403});
    peer.on("PROPFIND", "/broken/", FakeHttpReply{.status = 500});
    const QSet<QString> previous{"kept.txt"};
    FolderSyncService service(hashCache, http, executors);
    auto result = runTask(service.syncFolder(previous, dir.path(), "p", peer.url("/forbidden/"), trash, "u"));
    EXPECT_EQ(result, (SyncResult{previous, false, true, 0, 0, 0}));
    result = runTask(service.syncFolder(previous, dir.path(), "p", peer.url("/broken/"), trash, "u"));
    EXPECT_EQ(result, (SyncResult{previous, false, false, 0, 0, 0}));
}

// A folder the peer lacks is made once, before the first file goes into it,
// and only when something goes into it: a MKCOL per file would cost a round
// trip each, one after the upload would fail it.
TEST(FolderSyncPeer, OneMkcolPerFolderBeforeItsFirstUpload)
{
    TempDir dir;
    TempDir state;
    Executors executors;
    HttpClient http;
    FileHashCache hashCache{state.path(), executors};
    const QString root = dir.filePath(QStringLiteral("root"));
    for (const char* file : {"top.txt", "a/x1.txt", "a/x2.txt", "a/b/y.txt", "a/b/c/z1.txt", "a/b/c/z2.txt"})
        dir.write(QStringLiteral("root/") + QString::fromUtf8(file), file);
    QDir().mkpath(root + QStringLiteral("/a/empty"));
    FileTrash trash(root, 3);
    FakeHttpServer peer;
    peer.on("PROPFIND", "/s/",
            FakeHttpReply{.status = 207,
                          .body = R"(<?xml version="1.0"?><D:multistatus xmlns:D="DAV:"><D:response>)"
                                  R"(<D:href>/s/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/>)"
                                  R"(</D:resourcetype></D:prop></D:propstat></D:response></D:multistatus>)"});
    // /s/a/empty/ gets a reply as well, so a request for it would show up in the list of made
    // folders rather than as a failed request.
    for (const char* folder : {"/s/a/", "/s/a/b/", "/s/a/b/c/", "/s/a/empty/"})
        peer.on("MKCOL", folder, FakeHttpReply{.status = 201});
    for (const char* file :
         {"/s/top.txt", "/s/a/x1.txt", "/s/a/x2.txt", "/s/a/b/y.txt", "/s/a/b/c/z1.txt", "/s/a/b/c/z2.txt"})
        peer.on("PUT", file, FakeHttpReply{.status = 201});
    FolderSyncService service(hashCache, http, executors);
    const auto result = runTask(service.syncFolder({}, root, "p", peer.url("/s/"), trash, "u"));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.uploaded, 6);

    QStringList made;
    QSet<QByteArray> ready{"/s/"};
    for (const FakeHttpRecord& record : peer.requests()) {
        // A MKCOL target ends in a slash, so the search for the parent starts before it: `/s/a/b/`
        // is cut after the slash at index 4 and gives `/s/a/`.
        if (record.method == "MKCOL") {
            made << QString::fromUtf8(record.target);
            // Its parent was there (or made) first.
            EXPECT_TRUE(ready.contains(record.target.left(record.target.lastIndexOf('/', -2) + 1)))
                << record.target.toStdString();
            ready.insert(record.target);
        } else if (record.method == "PUT") {
            EXPECT_TRUE(ready.contains(record.target.left(record.target.lastIndexOf('/') + 1)))
                << "uploaded before its folder was made: " << record.target.toStdString();
        }
    }
    made.sort();
    EXPECT_EQ(made, QStringList({"/s/a/", "/s/a/b/", "/s/a/b/c/"}));
}

TEST(FolderSyncPeer, TraversalNamesInAListingWriteNothingOutside)
{
    TempDir dir;
    TempDir state;
    Executors executors;
    HttpClient http;
    FileHashCache hashCache{state.path(), executors};
    // The root lies three levels down so that an escape stays inside the temp folder, where the
    // last check can see it: `x/../../evil` would land in a/b, `../../evil2` in a.
    const QString root = dir.filePath(QStringLiteral("a/b/root"));
    QDir().mkpath(root);
    FileTrash trash(root, 3);
    FakeHttpServer peer;
    const QByteArray listing =
        R"(<?xml version="1.0"?><D:multistatus xmlns:D="DAV:">)"
        R"(<D:response><D:href>/s/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype>)"
        R"(</D:prop></D:propstat></D:response>)"
        R"(<D:response><D:href>/s/x%2F..%2F..%2Fevil</D:href><D:propstat><D:prop><D:resourcetype/>)"
        R"(<D:getcontentlength>4</D:getcontentlength></D:prop></D:propstat></D:response>)"
        R"(<D:response><D:href>/s/ok.txt</D:href><D:propstat><D:prop><D:resourcetype/>)"
        R"(<D:displayname>../../evil2</D:displayname></D:prop></D:propstat></D:response>)"
        R"(</D:multistatus>)";
    peer.on("PROPFIND", "/s/", FakeHttpReply{.status = 207, .body = listing});
    // The bad file is answerable too, so a pass that did ask for it would get content and write
    // it.
    peer.on("GET", "/s/x%2F..%2F..%2Fevil", FakeHttpReply{.body = "evil"});
    peer.on("GET", "/s/ok.txt", FakeHttpReply{.body = "fine"});
    FolderSyncService service(hashCache, http, executors);
    const auto result = runTask(service.syncFolder({}, root, "p", peer.url("/s/"), trash, "u"));
    EXPECT_TRUE(result.ok);
    QStringList everything;
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        everything << QDir(dir.path()).relativeFilePath(it.next());
    }
    EXPECT_EQ(everything, QStringList{"a/b/root/ok.txt"});
}

} // namespace
} // namespace orbvane::test
