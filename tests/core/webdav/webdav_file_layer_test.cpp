// The server over the slot's file layer: trash, folder index, hash cache,
// capture folders and the sync index.
#include "tests/core/webdav/webdav_test_fixture.h"

#include "core/files/content_hash.h"
#include "core/files/file_hash_cache.h"
#include "core/files/file_trash.h"
#include "core/files/folder_index.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <QUrl>

#include <nlohmann/json.hpp>

namespace orbvane::test {
namespace {

// Sends requests to the WebDAV server with a trash attached and checks what they leave on disk, in
// the trash and in the sync index. Every test starts with the trash set in the server's config,
// while the folder index is attached only by the tests that need one. Files written before
// attachIndex are found by its scan; later changes reach the index only through the server or
// another scan. The trash is read straight from disk, so its contents are checked without relying
// on the server's answers.
class WebDavFileLayer : public WebDavFixture {
protected:
    void SetUp() override
    {
        WebDavFixture::SetUp();
        server->config().trash = std::make_shared<FileTrash>(root, 3);
    }
    void attachIndex()
    {
        FolderIndex::Options options;
        options.stateDir = state.path();
        server->config().index = std::make_shared<FolderIndex>(QStringLiteral("dev1"), root, hashCache, options);
        // Loading comes before scanning, and each is run through here, so that requests sent after
        // attachIndex meet an index that already knows the files on disk.
        runTask(server->config().index->load());
        runTask(server->config().index->scan());
    }
    // Every file below the trash, relative to it, with its content.
    QMap<QString, QByteArray> trashed() const
    {
        // The map is sorted by path, so firstKey() and first() describe the same entry. If the
        // trash folder does not exist yet, the iterator finds nothing and the map stays empty.
        QMap<QString, QByteArray> out;
        const QString trash = root + QStringLiteral("/Корзина");
        QDirIterator it(trash, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const auto path = it.next();
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            out.insert(QDir(trash).relativeFilePath(path), file.readAll());
        }
        return out;
    }
};

TEST_F(WebDavFileLayer, OverwrittenAndDeletedFilesGoToTheTrash)
{
    dir.write("share/docs/r.txt", "first");
    EXPECT_EQ(request("PUT", "/docs/r.txt?conflict=1", {}, "second").status, 204);
    EXPECT_EQ(dir.read("share/docs/r.txt"), "second");
    auto items = trashed();
    ASSERT_EQ(items.size(), 1);
    // Only the start of the name is checked: the file keeps its folder and base name, and what
    // follows the "~" is left open.
    EXPECT_TRUE(items.firstKey().startsWith("docs/r~"));
    EXPECT_EQ(items.first(), "first");

    // This overwrites "second", so the one item still in the trash is "first" from the request
    // before.
    EXPECT_EQ(request("PUT", "/docs/r.txt", {}, "third").status, 204);
    EXPECT_EQ(trashed().size(), 1) << "without conflict=1 the old content is replaced";

    dir.write("share/a.txt", "A");
    dir.write("share/b.txt", "B");
    // No Overwrite header is sent and /b.txt exists, so the move replaces it. Its old content goes
    // to the trash even without conflict=1.
    EXPECT_EQ(request("MOVE", "/a.txt", {{"Destination", "/b.txt"}}).status, 204);
    EXPECT_EQ(dir.read("share/b.txt"), "A");
    EXPECT_TRUE(trashed().values().contains("B"));

    // Deleting the folder takes r.txt with it, which holds "third" by now. The check looks for the
    // content because the name in the trash is not the original one.
    EXPECT_EQ(request("DELETE", "/docs/").status, 204);
    EXPECT_FALSE(QFileInfo::exists(root + "/docs"));
    EXPECT_TRUE(trashed().values().contains("third"));
}

// The trash is the owner's: a guest of a share of the whole root can
// neither list nor read it.
TEST_F(WebDavFileLayer, AShareGuestCannotReachTheTrash)
{
    dir.write("share/docs/r.txt", "first");
    ASSERT_EQ(request("DELETE", "/docs/r.txt").status, 204);
    ASSERT_EQ(trashed().size(), 1);
    const QString item = QStringLiteral("/Корзина/") + trashed().firstKey();
    const Headers guest{{"X-Orbvane-Share", "1"}};
    // The first target is the trash folder itself, percent-encoded as UTF-8; the second is the
    // file inside it, with its slashes left unencoded so that it stays a path.
    for (const QByteArray& target :
         {QByteArray("/%D0%9A%D0%BE%D1%80%D0%B7%D0%B8%D0%BD%D0%B0/"), QUrl::toPercentEncoding(item, "/")}) {
        EXPECT_EQ(request("GET", target, guest).status, 404) << target.toStdString();
        EXPECT_EQ(request("PROPFIND", target, guest + Headers{{"Depth", "1"}}).status, 404);
        EXPECT_EQ(request("DELETE", target, guest).status, 404);
    }
    // The same path without the share header works. This shows that the 404s above were not due to
    // a wrong path, and that the guest's DELETE removed nothing.
    EXPECT_EQ(request("GET", QUrl::toPercentEncoding(item, "/")).body, "first");
}

TEST_F(WebDavFileLayer, DeleteTellsTheIndex)
{
    dir.write("share/keep.txt", "k");
    dir.write("share/gone/x.txt", "x");
    attachIndex();
    // Created after the scan: only the delete can tell the index about it.
    dir.write("share/gone/late.txt", "l");
    EXPECT_EQ(request("DELETE", "/gone/").status, 204);
    auto& index = *server->config().index;
    // An assertion, because the next line dereferences the entry. A file the scan never saw still
    // gets an entry, marked as deleted.
    ASSERT_TRUE(index["gone/late.txt"]);
    EXPECT_TRUE(index["gone/late.txt"]->deleted);
    runTask(index.scan());
    EXPECT_TRUE(index["gone/x.txt"]->deleted);
    EXPECT_FALSE(index["keep.txt"]->deleted);
}

TEST_F(WebDavFileLayer, CaptureFoldersCannotBeNested)
{
    EXPECT_EQ(request("MKCOL", "/a").status, 201);
    // %23 is an encoded "#", which would otherwise start a fragment. The same name is accepted at
    // the root below, so the refusal depends on the place, not the name.
    EXPECT_EQ(request("MKCOL", "/a/%23notes").status, 403);
    EXPECT_EQ(request("MKCOL", "/%23notes").status, 201);
}

TEST_F(WebDavFileLayer, PropfindAddsContentHashesWhenAsked)
{
    dir.write("share/h.txt", "hash me");
    const QByteArray expected = QCryptographicHash::hash("hash me", QCryptographicHash::Sha256).toHex();
    const QByteArray ask = R"(<propfind xmlns="DAV:"><prop><contenthash xmlns="urn:orbvane"/></prop></propfind>)";
    const auto with = request("PROPFIND", "/", {{"Depth", "1"}}, ask);
    EXPECT_TRUE(with.body.contains("<n:contenthash>" + expected + "</n:contenthash>"));
    // The hash is left out even when all properties are asked for; it has to be named in the
    // request.
    const auto without = request("PROPFIND", "/", {{"Depth", "1"}}, "<propfind><allprop/></propfind>");
    EXPECT_FALSE(without.body.contains("contenthash"));
}

TEST_F(WebDavFileLayer, SyncIndex)
{
    dir.write("share/f.txt", "f");
    QDir().mkpath(root + "/folder");
    // This has to come before attachIndex, while the config still has no index.
    EXPECT_EQ(request("GET", "/?syncindex=1").status, 404) << "no index attached";
    attachIndex();
    server->config().slotIdentity = "tok/dev1";
    server->config().directEndpoints = {"192.168.1.5:8080", "10.0.0.2:8080"};

    const auto v1 = request("GET", "/?syncindex=1", {{"X-Orbvane-Slot-Addr", "tok/dev1"}});
    EXPECT_EQ(v1.status, 200);
    EXPECT_EQ(v1.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(v1.header("cache-control"), "no-store");
    EXPECT_EQ(v1.header("X-Orbvane-Slot"), "tok/dev1");
    EXPECT_EQ(v1.header("X-Orbvane-Direct"), "192.168.1.5:8080,10.0.0.2:8080");
    const auto wire1 = nlohmann::json::parse(v1.body.toStdString());
    EXPECT_EQ(wire1["v"], 1);
    EXPECT_EQ(wire1["enc"], 1);
    // The folder is empty, so no file path can bring its name into the answer. Version 1 leaves it
    // out; version 2 below lists it.
    EXPECT_FALSE(v1.body.contains("\"folder\""));

    const auto wire2 = nlohmann::json::parse(request("GET", "/?syncindex=1&iv=2").body.toStdString());
    EXPECT_EQ(wire2["v"], 2);
    EXPECT_TRUE(wire2.dump().find("\"folder\"") != std::string::npos);
    // A version that is not a number falls back to 1.
    EXPECT_EQ(nlohmann::json::parse(request("GET", "/?syncindex=1&iv=x").body.toStdString())["v"], 1);

    const auto version = request("GET", "/?syncindex=1&ver=1");
    // The whole object is compared, so any field besides the version would fail here.
    EXPECT_EQ(nlohmann::json::parse(version.body.toStdString()),
              (nlohmann::json{{"version", server->config().index->version()}}));
    EXPECT_EQ(version.header("X-Orbvane-Slot"), "tok/dev1");

    // The index is served for the root alone: a subfolder in the path or in the base header gives
    // 404, for the version query too.
    EXPECT_EQ(request("GET", "/folder/?syncindex=1").status, 404);
    EXPECT_EQ(request("GET", "/?syncindex=1", {{"X-Orbvane-Base", "folder"}}).status, 404);
    EXPECT_EQ(request("GET", "/?syncindex=1&ver=1", {{"X-Orbvane-Base", "folder"}}).status, 404);
    // A guest of a share of the whole root: no index, no version.
    EXPECT_EQ(request("GET", "/?syncindex=1", {{"X-Orbvane-Share", "1"}}).status, 404);
    EXPECT_EQ(request("GET", "/?syncindex=1&ver=1", {{"X-Orbvane-Share", "1"}}).status, 404);
}

// Sync switched off on this device: other devices reach it over the LAN,
// a tunnel or a bridge too, not only through the relay that knows the flag.
TEST_F(WebDavFileLayer, SyncIndexRefusedWhileSyncIsOff)
{
    dir.write("share/f.txt", "f");
    attachIndex();
    // The flag is changed on the running server with no restart, and the next request already
    // follows it, in both directions.
    server->config().syncEnabled = false;
    EXPECT_EQ(request("GET", "/?syncindex=1").status, 403);
    EXPECT_EQ(request("GET", "/?syncindex=1&ver=1").status, 403);
    EXPECT_EQ(request("GET", "/f.txt").status, 200) << "files stay served";
    server->config().syncEnabled = true;
    EXPECT_EQ(request("GET", "/?syncindex=1").status, 200);
}

} // namespace
} // namespace orbvane::test
