/*
 * Sends HTTP requests to the WebDAV server and checks the status, the answer and what is then on
 * disk under the share folder. Simple cases go through the fixture's request(); those that need a
 * half-sent body, a dropped connection or two clients at once write raw bytes inside
 * runBlockingClient(). Settings such as the trash and the password are changed through
 * server->config(), and restart() follows where the server has to start anew. Uploads pass through
 * a hidden file beside their target, so many tests end by asking hiddenLeftovers() whether one
 * stayed behind. Refusals are checked by their status and also by the files they must leave alone.
 */
#include "tests/core/webdav/webdav_test_fixture.h"

#include "core/files/file_trash.h"
#include "core/files/fs_e2e_crypto.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QXmlStreamReader>

#include <csignal>
#include <sys/resource.h>

namespace orbvane::test {
namespace {

class WebDavMethods : public WebDavFixture {
protected:
    // Lists dot files directly in one folder of the share, not in its subfolders; an empty name
    // means the share's root. The filter returns ordinary files too, hence the test on the first
    // character.
    QStringList hiddenLeftovers(const QString& folder) const
    {
        QStringList out;
        for (const auto& name : QDir(dir.filePath("share/" + folder)).entryList(QDir::Hidden | QDir::Files))
            if (name.startsWith('.'))
                out.append(name);
        return out;
    }
};

TEST_F(WebDavMethods, PropfindDepthAndHiddenChildren)
{
    dir.write("share/docs/a.txt", "aaa");
    dir.write("share/docs/.hidden", "h");
    QDir().mkpath(dir.filePath("share/docs/sub"));
    // Depth 0 answers for docs alone. The other rows count docs, a.txt and sub, so 3; .hidden is
    // never among them, and sub is empty, so a deeper walk would add nothing.
    const struct {
        QByteArray depth;
        int responses;
    } cases[] = {{"0", 1}, {"1", 3}, {"infinity", 3}, {"", 3}};
    for (const auto& c : cases) {
        Headers headers;
        // The row with an empty depth sends no Depth header at all, which is a different request
        // from one with an empty value.
        if (!c.depth.isEmpty())
            headers.append({"Depth", c.depth});
        const auto answer = request("PROPFIND", "/docs", headers);
        EXPECT_EQ(answer.status, 207);
        EXPECT_EQ(answer.header("Content-Type"), "application/xml; charset=utf-8");
        EXPECT_EQ(answer.body.count("<D:response>"), c.responses) << c.depth.toStdString();
        EXPECT_FALSE(answer.body.contains(".hidden"));
    }
    // The prefix ends in a slash and the path starts with one, but the href must hold just one
    // between them: /r/dev/ and /docs/a.txt give /r/dev/docs/a.txt.
    const auto one = request("PROPFIND", "/docs/a.txt", {{"Depth", "0"}, {"X-Forwarded-Prefix", "/r/dev/"}});
    EXPECT_TRUE(one.body.contains("<D:href>/r/dev/docs/a.txt</D:href>"));
    EXPECT_TRUE(one.body.contains("<D:getcontentlength>3</D:getcontentlength>"));
    EXPECT_TRUE(one.body.contains("<D:getcontenttype>text/plain</D:getcontenttype>"));
    EXPECT_TRUE(one.body.contains("<D:resourcetype/>"));
    // Asked for without a trailing slash, a folder still gets one in its href.
    const auto folder = request("PROPFIND", "/docs", {{"Depth", "0"}});
    EXPECT_TRUE(folder.body.contains("<D:href>/docs/</D:href>"));
    EXPECT_TRUE(folder.body.contains("<D:collection/>"));
    EXPECT_EQ(request("PROPFIND", "/nothing", {}, "<propfind/>").status, 404);
}

TEST_F(WebDavMethods, PutCreatesReplacesAndRefusesTheRoot)
{
    // Missing parent folders are made along the way. A new file answers 201, and replacing it
    // below answers 204.
    EXPECT_EQ(request("PUT", "/new/deep/f.txt", {}, "one").status, 201);
    EXPECT_EQ(dir.read("share/new/deep/f.txt"), "one");
    EXPECT_EQ(request("PUT", "/new/deep/f.txt", {}, "two!").status, 204);
    EXPECT_EQ(dir.read("share/new/deep/f.txt"), "two!");
    EXPECT_TRUE(hiddenLeftovers("new/deep").isEmpty());
    EXPECT_EQ(request("PUT", "/", {}, "x").status, 403);
    // By now /new is a folder made by the first PUT, and an upload must not take its place.
    EXPECT_EQ(request("PUT", "/new", {}, "x").status, 500);
    EXPECT_TRUE(QFileInfo(root).isDir());
}

TEST_F(WebDavMethods, DroppedUploadLeavesTheOldFile)
{
    dir.write("share/keep.txt", "old content");
    // Announces 1000 bytes, sends the 7 of "partial" and hangs up, so the body can never be
    // complete.
    runBlockingClient(port(), [](QTcpSocket& socket) {
        socket.write("PUT /keep.txt HTTP/1.1\r\nHost: x\r\nAuthorization: " +
                     basicAuth("user", QStringLiteral("sécret").toUtf8()) + "\r\nContent-Length: 1000\r\n\r\npartial");
        socket.waitForBytesWritten(5000);
        socket.disconnectFromHost();
    });
    // Gives the server's loop up to 20 turns of at most 20 ms to notice the lost connection and
    // remove its hidden file before the disk is checked.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(dir.read("share/keep.txt"), "old content");
    EXPECT_TRUE(hiddenLeftovers("").isEmpty());
}

// A PUT carrying a fragment must not become the whole file.
TEST_F(WebDavMethods, PutWithContentRangeChangesNothing)
{
    dir.write("share/big.bin", "0123456789");
    // Three bytes meant for offset 2 of a ten-byte file: stored as a plain PUT they would cut the
    // file down to "xyz".
    const auto answer = request("PUT", "/big.bin", {{"Content-Range", "bytes 2-4/10"}}, "xyz");
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(dir.read("share/big.bin"), "0123456789");
    // Refused even when the range covers the whole body and there is no file yet to damage.
    EXPECT_EQ(request("PUT", "/fresh.bin", {{"Content-Range", "bytes 0-2/3"}}, "abc").status, 400);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("share/fresh.bin")));
    EXPECT_TRUE(hiddenLeftovers("").isEmpty());
}

// "ETAG" in a header stands for the file's tag just before the request.
TEST_F(WebDavMethods, PutPreconditions)
{
    dir.write("share/f.txt", "old");
    // In the If rows one list that holds in full is enough: the row with the tag in its second
    // list passes although "x" is stale in the first, while the row naming "x" in both lists
    // fails. A lock token counts as held, and DAV:no-lock never does, so its negation holds.
    const struct {
        const char* name;
        QByteArray target;
        Headers headers;
        int status;
    } cases[] = {
        {"create-only over an existing file", "/f.txt", {{"If-None-Match", "*"}}, 412},
        {"stale tag", "/f.txt", {{"If-Match", "\"stale\""}}, 412},
        {"weak tag never matches If-Match", "/f.txt", {{"If-Match", "W/ETAG"}}, 412},
        {"If-None-Match naming the current tag", "/f.txt", {{"If-None-Match", "ETAG"}}, 412},
        {"If-Match on a missing file", "/none.txt", {{"If-Match", "*"}}, 412},
        {"If lists with a stale tag",
         "/f.txt",
         {{"If", "(<opaquelocktoken:a> [\"x\"]) (Not <DAV:no-lock> [\"x\"])"}},
         412},
        {"If naming no-lock", "/f.txt", {{"If", "(<DAV:no-lock>)"}}, 412},
        {"If with the tag negated", "/f.txt", {{"If", "(Not [ETAG])"}}, 412},
        {"create-only of a new file", "/new.txt", {{"If-None-Match", "*"}}, 201},
        {"current tag", "/f.txt", {{"If-Match", "ETAG"}}, 204},
        {"If with a lock token", "/f.txt", {{"If", "(<opaquelocktoken:a>)"}}, 204},
        {"If with the current tag in its second list",
         "/f.txt",
         {{"If", "([\"x\"]) (<opaquelocktoken:a> [ETAG])"}},
         204},
        {"If tagged with the resource", "/f.txt", {{"If", "<http://h/f.txt> (Not <DAV:no-lock>)"}}, 204},
    };
    int round = 0;
    for (const auto& c : cases) {
        const QByteArray before = dir.read("share/f.txt");
        // Fetched again each round, because a row that succeeds rewrites f.txt and a tag from an
        // earlier round would no longer be current.
        const QByteArray etag = request("HEAD", "/f.txt").header("ETag");
        ASSERT_FALSE(etag.isEmpty());
        Headers headers;
        // The header value put in for ETAG brings its own quotes, so W/ETAG turns into the weak
        // form of the current tag and [ETAG] into a valid condition.
        for (const auto& [name, value] : c.headers)
            headers.append({name, QByteArray(value).replace("ETAG", etag)});
        // The body differs from round to round (new1, new2 and so on), so content left by an
        // earlier row cannot pass for this one's write.
        const QByteArray body = "new" + QByteArray::number(++round);
        EXPECT_EQ(request("PUT", c.target, headers, body).status, c.status) << c.name;
        // A row refused with 412 must leave f.txt as it was, even when its target was another
        // file.
        if (c.status == 412) {
            EXPECT_EQ(dir.read("share/f.txt"), before) << c.name;
        } else if (c.target == "/f.txt") {
            EXPECT_EQ(dir.read("share/f.txt"), body) << c.name;
        }
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("share/none.txt")));
    EXPECT_TRUE(hiddenLeftovers("").isEmpty());
}

// XML cannot carry C0 control characters: such names are never made, and
// one made behind the server's back still leaves the folder listable.
TEST_F(WebDavMethods, NamesWithControlCharacters)
{
    dir.write("share/a.txt", "A");
    // The escapes decode to control characters, in the last name, in a parent folder or in a
    // Destination given as a path or a full URL. For /ok/cr%0D the parent is missing as well, yet
    // the answer is 400 and not the 409 of a missing parent, so the name is judged first.
    const struct {
        QByteArray method;
        QByteArray target;
        Headers headers;
    } refused[] = {
        {"PUT", "/bad%01name.txt", {}},
        {"PUT", "/line%0Abreak/x.txt", {}},
        {"PUT", "/tab%09.txt", {}},
        {"MKCOL", "/esc%1B", {}},
        {"MKCOL", "/ok/cr%0D", {}},
        {"MOVE", "/a.txt", {{"Destination", "/bell%07.txt"}}},
        {"MOVE", "/a.txt", {{"Destination", "http://h/sub%1F/a.txt"}}},
    };
    for (const auto& c : refused)
        EXPECT_EQ(request(c.method, c.target, c.headers, "x").status, 400)
            << c.method.toStdString() << ' ' << c.target.toStdString();
    // The listing includes hidden entries, so this one comparison shows that no target, no parent
    // folder and no upload file was made, and that a.txt was not moved.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"a.txt"});
    // Bytes above the ASCII range are no control characters: %C3%A9 is the UTF-8 form of é and is
    // accepted.
    EXPECT_EQ(request("PUT", "/caf%C3%A9.txt", {}, "x").status, 201);

    // Written straight to disk, past the server's check. The escape ends at 01 because n is no hex
    // digit; a letter from a to f there would be read as part of it.
    dir.write(QStringLiteral("share/odd\x01name.txt"), "o");
    const auto answer = request("PROPFIND", "/", {{"Depth", "1"}});
    EXPECT_EQ(answer.status, 207);
    // Parsed rather than searched as text: a raw control character would make the document
    // malformed and set hasError(). The reader's name() leaves out the D: prefix, so the
    // comparison is with plain href.
    QXmlStreamReader xml(answer.body);
    QStringList hrefs;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("href"))
            hrefs.append(xml.readElementText());
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(hrefs.contains("/odd%01name.txt")) << hrefs.join(' ').toStdString();
    // The root itself, a.txt, café.txt and the odd name.
    EXPECT_EQ(hrefs.size(), 4);
}

TEST_F(WebDavMethods, PutOverAFileKeepsItsMode)
{
    dir.write("share/run.sh", "old");
    // Mode 0750, with execute bits that a newly created file does not normally get, so an upload
    // that replaced the file without carrying the mode over would show.
    QFile::setPermissions(dir.filePath("share/run.sh"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    // Read back instead of compared with the flags set above, since permissions() also reports the
    // rights of the current user.
    const auto before = QFileInfo(dir.filePath("share/run.sh")).permissions();
    EXPECT_EQ(request("PUT", "/run.sh", {}, "new").status, 204);
    EXPECT_EQ(dir.read("share/run.sh"), "new");
    EXPECT_EQ(QFileInfo(dir.filePath("share/run.sh")).permissions(), before);
}

// The answer comes before the (large) body: nothing of it is read.
TEST_F(WebDavMethods, NameTooLongIsRefusedBeforeTheBody)
{
    // 260 bytes with the extension, over the usual limit of 255 per name; the other name has 251 +
    // 4 = 255 bytes and just fits.
    const QByteArray longName = QByteArray(256, 'n') + ".txt";
    const QByteArray fits = QByteArray(251, 'n') + ".txt";
    RawHttpResponse answer;
    runBlockingClient(port(), [&](QTcpSocket& socket) {
        // Announces a thousand million bytes but sends none, so an answer can only come if the
        // server does not wait for the body.
        socket.write("PUT /" + longName + " HTTP/1.1\r\nHost: x\r\nAuthorization: " +
                     basicAuth("user", QStringLiteral("sécret").toUtf8()) + "\r\nContent-Length: 1000000000\r\n\r\n");
        socket.waitForBytesWritten(5000);
        answer = readRawResponse(socket);
    });
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(request("MKCOL", "/" + longName).status, 400);
    EXPECT_EQ(request("PUT", "/" + fits, {}, "x").status, 201);
    // The destination's name is held to the same limit, and the refused move leaves the file under
    // its old name, as the listing below confirms.
    EXPECT_EQ(request("MOVE", "/" + fits, {{"Destination", "/" + longName}}).status, 400);
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QString::fromLatin1(fits)});
}

// A disk that fills during the upload is played by a limit on file size,
// which fails the writes the same way.
TEST_F(WebDavMethods, UploadThatRunsOutOfSpaceKeepsTheOldFile)
{
    dir.write("share/f.bin", "old content");
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with an error that the server can answer.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without special rights.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The body of 1 MiB is sixteen times the limit, so the upload starts normally and fails on the
    // way.
    const auto answer = request("PUT", "/f.bin", {}, QByteArray(1024 * 1024, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Put back after the limit, so that no write meets the small limit with the default action in
    // force. Both hold for the whole process and must not reach later tests.
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(answer.status, 507);
    EXPECT_EQ(dir.read("share/f.bin"), "old content");
    EXPECT_TRUE(hiddenLeftovers("").isEmpty());
}

// The upload's hidden file goes with its folder and is finished there.
TEST_F(WebDavMethods, FolderMovedDuringAnUploadTakesTheUploadAlong)
{
    QDir().mkpath(dir.filePath("share/up"));
    const QByteArray auth = basicAuth("user", QStringLiteral("sécret").toUtf8());
    RawHttpResponse put;
    RawHttpResponse move;
    runBlockingClient(port(), [&](QTcpSocket& socket) {
        // Eight bytes are announced and the five of "first" sent, which keeps the upload open
        // until "end" brings the other three.
        socket.write("PUT /up/f.bin HTTP/1.1\r\nHost: x\r\nAuthorization: " + auth +
                     "\r\nContent-Length: 8\r\n\r\nfirst");
        socket.waitForBytesWritten(5000);
        QDeadlineTimer deadline(5000);
        // The hidden file is the sign that the server has begun the upload inside /up. A MOVE sent
        // before that would not test a move in the middle of one.
        while (hiddenLeftovers("up").isEmpty() && !deadline.hasExpired())
            QThread::msleep(5);
        // The first connection is still inside its request body, so the MOVE needs one of its own.
        QTcpSocket other;
        other.connectToHost(QHostAddress::LocalHost, port());
        other.waitForConnected(5000);
        other.write("MOVE /up/ HTTP/1.1\r\nHost: x\r\nAuthorization: " + auth +
                    "\r\nDestination: /moved/\r\nContent-Length: 0\r\n\r\n");
        other.waitForBytesWritten(5000);
        move = readRawResponse(other);
        socket.write("end");
        socket.waitForBytesWritten(5000);
        put = readRawResponse(socket);
    });
    EXPECT_EQ(move.status, 201);
    // The PUT named /up/f.bin but ends in /moved, and still answers as for a new file.
    EXPECT_EQ(put.status, 201);
    EXPECT_EQ(dir.read("share/moved/f.bin"), "firstend");
    EXPECT_TRUE(hiddenLeftovers("moved").isEmpty()) << hiddenLeftovers("moved").join(' ').toStdString();
    // Finishing the upload must not create the old folder again.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("share/up")));
}

// Upload files left by a run that died are swept at start once a day old;
// a recent one may belong to an upload still on its way.
TEST_F(WebDavMethods, StaleUploadFilesAreSweptAtStart)
{
    // Writes a file and sets its modification time back by the given number of days. The file has
    // to be open for setFileTime() to work.
    const auto age = [&](const QString& relative, int days) {
        const QString path = dir.write(relative, "half");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime));
    };
    // The first two have both the prefix and the suffix of an upload file and are over a day old,
    // so they go. The others stay for one reason each: one is fresh, one lacks the .part suffix,
    // one lacks the prefix.
    age("share/.orbvane-upload-aa.part", 2);
    age("share/deep/er/.orbvane-upload-bb.part", 3);
    age("share/deep/.orbvane-upload-cc.part", 0);
    age("share/deep/.orbvane-upload-dd.txt", 5);
    age("share/deep/old.part", 5);
    restart();
    // The sweep may go on after restart() returns, so the loop is run until both stale files are
    // gone or five seconds have passed.
    QDeadlineTimer deadline(5000);
    while ((QFileInfo::exists(dir.filePath("share/.orbvane-upload-aa.part")) ||
            QFileInfo::exists(dir.filePath("share/deep/er/.orbvane-upload-bb.part"))) &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("share/.orbvane-upload-aa.part")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("share/deep/er/.orbvane-upload-bb.part")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("share/deep/.orbvane-upload-cc.part")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("share/deep/.orbvane-upload-dd.txt")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("share/deep/old.part")));
}

TEST_F(WebDavMethods, PutWithEncDecryptsOnTheWay)
{
    // Derived from the password the clients log in with, so the server can derive the same key and
    // store the plain bytes.
    const auto cipher = FsE2eCrypto::derive(QStringLiteral("sécret"));
    ASSERT_TRUE(cipher);
    const QByteArray plain(200000, 'p');
    EXPECT_EQ(request("PUT", "/e.bin?enc=1", {}, cipher->encrypt(plain)).status, 201);
    EXPECT_EQ(dir.read("share/e.bin"), plain);
    // Without a password there is no key to decrypt with, so enc=1 is refused and nothing is
    // stored, rather than the encrypted bytes being kept as the file.
    server->config().password.clear();
    restart();
    EXPECT_EQ(rawRequest(port(), "PUT", "/e2.bin?enc=1", {{"Authorization", basicAuth("user", "")}}, "x").status, 400);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("share/e2.bin")));
}

TEST_F(WebDavMethods, Mkcol)
{
    // An existing target, folder or file, answers 405; a parent that is missing or is a file
    // answers 409. Unlike PUT, MKCOL makes no missing parents.
    EXPECT_EQ(request("MKCOL", "/a").status, 201);
    EXPECT_TRUE(QFileInfo(dir.filePath("share/a")).isDir());
    EXPECT_EQ(request("MKCOL", "/a").status, 405);
    dir.write("share/file", "f");
    EXPECT_EQ(request("MKCOL", "/file").status, 405);
    EXPECT_EQ(request("MKCOL", "/missing/child").status, 409);
    EXPECT_EQ(request("MKCOL", "/file/child").status, 409);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("share/missing")));
}

// Below a file nothing can be made: a conflict, not a server fault.
TEST_F(WebDavMethods, PutBelowAFileIsAConflict)
{
    dir.write("share/file", "f");
    EXPECT_EQ(request("PUT", "/file/x.txt", {}, "x").status, 409);
    // Here the parent folder would have to be made below the file first, and that failure must
    // give the same answer as the direct one.
    EXPECT_EQ(request("PUT", "/file/deeper/x.txt", {}, "x").status, 409);
    EXPECT_EQ(dir.read("share/file"), "f");
}

TEST_F(WebDavMethods, DeleteWithoutTrash)
{
    dir.write("share/d/x.txt", "x");
    dir.write("share/f.txt", "f");
    EXPECT_EQ(request("DELETE", "/nothing").status, 404);
    EXPECT_EQ(request("DELETE", "/f.txt").status, 204);
    EXPECT_EQ(request("DELETE", "/d/").status, 204);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("share/d")));
    EXPECT_EQ(request("DELETE", "/").status, 403);
    // %2e%2e decodes to "..", which cannot climb above the root, so this names the root again and
    // is refused like "/".
    EXPECT_EQ(request("DELETE", "/%2e%2e/").status, 403);
    EXPECT_TRUE(QFileInfo(root).isDir());
}

TEST_F(WebDavMethods, Move)
{
    dir.write("share/a.txt", "A");
    dir.write("share/b.txt", "B");
    dir.write("share/folder/in.txt", "in");
    // The rows are all refused, so they can share one set of files, checked once after the loop. A
    // move onto the folder holding the source is among them because clearing the destination would
    // take the source with it.
    const struct {
        const char* name;
        QByteArray source;
        Headers headers;
        int status;
    } cases[] = {
        {"no destination", "/a.txt", {}, 400},
        {"missing source", "/none.txt", {{"Destination", "http://h/z.txt"}}, 404},
        {"overwrite F onto existing", "/a.txt", {{"Destination", "http://h/b.txt"}, {"Overwrite", "F"}}, 412},
        {"onto itself", "/a.txt", {{"Destination", "/a.txt"}}, 403},
        {"folder into itself", "/folder/", {{"Destination", "/folder/sub/"}}, 403},
        {"onto the folder holding it", "/folder/in.txt", {{"Destination", "/folder"}}, 403},
        {"root as source", "/", {{"Destination", "/x/"}}, 403},
        {"root as destination", "/a.txt", {{"Destination", "/"}}, 403},
        {"missing destination parent", "/a.txt", {{"Destination", "/no/such/a.txt"}}, 409},
    };
    for (const auto& c : cases)
        EXPECT_EQ(request("MOVE", c.source, c.headers).status, c.status) << c.name;
    EXPECT_EQ(dir.read("share/a.txt"), "A");
    EXPECT_EQ(dir.read("share/b.txt"), "B");
    EXPECT_EQ(dir.read("share/folder/in.txt"), "in");

    // The forwarded prefix is taken off the destination's path before it is decoded:
    // /r/dev/c%20d.txt becomes "c d.txt" in the root.
    EXPECT_EQ(request("MOVE", "/a.txt", {{"Destination", "http://h/r/dev/c%20d.txt"}, {"X-Forwarded-Prefix", "/r/dev"}})
                  .status,
              201);
    EXPECT_EQ(dir.read("share/c d.txt"), "A");
    // 204 because b.txt existed and was replaced; a move to a free name answers 201.
    EXPECT_EQ(request("MOVE", "/c%20d.txt", {{"Destination", "/b.txt"}, {"Overwrite", "T"}}).status, 204);
    EXPECT_EQ(dir.read("share/b.txt"), "A");
    EXPECT_EQ(request("MOVE", "/folder/", {{"Destination", "/renamed/"}}).status, 201);
    EXPECT_EQ(dir.read("share/renamed/in.txt"), "in");
}

// Two names of one file: the "existing destination" is the source itself,
// and must not be trashed or replaced. A case-insensitive file system is
// played by a hard link, which shows one file under two names just as such
// a system does for "a.txt" and "A.txt".
TEST_F(WebDavMethods, MoveBetweenTwoNamesOfOneFile)
{
    // The first two rows name the same place in another spelling, so nothing is replaced and the
    // answer is 201, not 204. The last three would put the file in place of itself under a
    // different name and are refused.
    const struct {
        const char* name;
        QByteArray source;
        QByteArray destination;
        int status;
    } cases[] = {
        {"case-only rename", "/dir/note.txt", "/dir/NOTE.txt", 201},
        {"through a link to the same folder", "/dir/note.txt", "/alias-dir/note.txt", 201},
        {"a link onto its own target", "/alias.txt", "/dir/note.txt", 403},
        {"a file onto a link to itself", "/dir/note.txt", "/alias.txt", 403},
        {"onto another name of the file", "/dir/note.txt", "/other.txt", 403},
    };
    for (const bool withTrash : {true, false}) {
        for (const auto& c : cases) {
            // Rebuilt for each row, since a move that succeeds changes the names the next row
            // relies on.
            QDir(root).removeRecursively();
            QDir().mkpath(root);
            server->config().trash = withTrash ? std::make_shared<FileTrash>(root, 3) : nullptr;
            dir.write("share/dir/note.txt", "precious");
            // On a file system that ignores case this name would already be taken and the link
            // would fail.
            ASSERT_EQ(::link(QFile::encodeName(dir.filePath("share/dir/note.txt")).constData(),
                             QFile::encodeName(dir.filePath("share/dir/NOTE.txt")).constData()),
                      0);
            ASSERT_EQ(::link(QFile::encodeName(dir.filePath("share/dir/note.txt")).constData(),
                             QFile::encodeName(dir.filePath("share/other.txt")).constData()),
                      0);
            // The targets are relative and are resolved from the folder holding the link, here the
            // share's root.
            ASSERT_TRUE(QFile::link("dir/note.txt", dir.filePath("share/alias.txt")));
            ASSERT_TRUE(QFile::link("dir", dir.filePath("share/alias-dir")));
            const auto answer = request("MOVE", c.source, {{"Destination", c.destination}});
            EXPECT_EQ(answer.status, c.status) << c.name << (withTrash ? " with trash" : "");
            // Holds for the refused rows too: the destination was a name of this file before the
            // request and must still be one.
            EXPECT_EQ(dir.read("share/" + QString::fromUtf8(c.destination)), "precious") << c.name;
            EXPECT_FALSE(QFileInfo::exists(dir.filePath("share/Корзина"))) << c.name;
        }
    }
}

// Without a trash an overwriting MOVE deletes nothing for good beyond the
// file (or empty folder) it replaces: a folder holding anything stays, and so
// does the source.
TEST_F(WebDavMethods, MoveWithoutTrashNeverDeletesAFolderThatHoldsAnything)
{
    using Tree = QMap<QString, QByteArray>;
    // A tree maps relative paths to file contents, with this marker in place of contents for
    // folders. No file in the test contains that text.
    const QByteArray folder = "<folder>";
    const Tree start{{"src", folder},        {"src/s.txt", "S"}, {"full", folder},
                     {"full/keep.txt", "K"}, {"nest", folder},   {"nest/in", folder},
                     {"empty", folder},      {"f.txt", "F"},     {"g.txt", "G"}};
    // The rows expecting 500 compare with the untouched start, source included. The others derive
    // their result from it, so an entry not mentioned there must not change.
    const struct {
        const char* name;
        QByteArray source;
        QByteArray destination;
        int status;
        Tree after;
    } cases[] = {
        {"folder onto a folder holding a file", "/src/", "/full/", 500, start},
        {"file onto a folder holding a file", "/f.txt", "/full/", 500, start},
        {"folder onto a folder holding a folder", "/src/", "/nest/", 500, start},
        {"file onto a folder holding a folder", "/f.txt", "/nest", 500, start},
        {"file onto a file", "/f.txt", "/g.txt", 204,
         [&] {
             Tree t = start;
             t.remove("f.txt");
             t["g.txt"] = "F";
             return t;
         }()},
        {"folder onto an empty folder", "/src/", "/empty/", 204,
         [&] {
             // The entry "empty" stays a folder and only gains s.txt.
             Tree t = start;
             t.remove("src");
             t.remove("src/s.txt");
             t["empty/s.txt"] = "S";
             return t;
         }()},
        {"file onto an empty folder", "/f.txt", "/empty", 204,
         [&] {
             // The path "empty" turns from a folder into a file, so its marker is replaced by the
             // contents.
             Tree t = start;
             t.remove("f.txt");
             t["empty"] = "F";
             return t;
         }()},
        {"folder onto a file", "/src/", "/g.txt", 204,
         [&] {
             // The reverse: g.txt turns from a file into a folder that holds s.txt.
             Tree t = start;
             t.remove("src");
             t.remove("src/s.txt");
             t["g.txt"] = folder;
             t["g.txt/s.txt"] = "S";
             return t;
         }()},
    };
    // Reads the share back in the same form. Hidden entries are included, so a leftover upload
    // file or a trash folder would show up as a difference.
    const auto tree = [&] {
        Tree out;
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            const QFileInfo info(path);
            out.insert(QDir(root).relativeFilePath(path),
                       info.isDir() ? folder : (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()));
        }
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root).removeRecursively();
        // The map runs in key order, and a folder's path is the beginning of its children's paths,
        // so folders are made before what they hold.
        for (auto it = start.cbegin(); it != start.cend(); ++it) {
            if (it.value() == folder)
                QDir().mkpath(root + '/' + it.key());
            else
                dir.write("share/" + it.key(), it.value());
        }
        // Checks the setup itself, so that a difference after the request can only come from the
        // MOVE.
        ASSERT_EQ(tree(), start);
        EXPECT_EQ(request("MOVE", c.source, {{"Destination", c.destination}, {"Overwrite", "T"}}).status, c.status);
        EXPECT_EQ(tree(), c.after);
    }
}

TEST_F(WebDavMethods, NamesWithNulAreRefused)
{
    // The file system ends a name at its NUL: "b.txt%00x" would reach b.txt
    // past the existence checks (no trash, no "Overwrite: F").
    dir.write("share/a.txt", "A");
    dir.write("share/b.txt", "B");
    // The NUL is tried in the request target, the Destination and the base header. In the second
    // row "Overwrite: F" would find no file under the full name and let the move through onto
    // b.txt.
    const struct {
        QByteArray method;
        QByteArray target;
        Headers headers;
    } cases[] = {
        {"PUT", "/b.txt%00x", {}},
        {"MOVE", "/a.txt", {{"Destination", "/b.txt%00x"}, {"Overwrite", "F"}}},
        {"MOVE", "/a.txt%00x", {{"Destination", "/c.txt"}}},
        {"DELETE", "/b.txt%00x", {}},
        {"PUT", "/y.txt", {{"X-Orbvane-Base", "b.txt%00x"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(request(c.method, c.target, c.headers, "new").status, 400)
            << c.method.toStdString() << ' ' << c.target.toStdString();
    EXPECT_EQ(dir.read("share/a.txt"), "A");
    EXPECT_EQ(dir.read("share/b.txt"), "B");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("share/c.txt")));
}

TEST_F(WebDavMethods, BaseHeaderMakesAFolderTheRequestRoot)
{
    QDir().mkpath(dir.filePath("share/sub/dir"));
    // Decodes to ../sub/../../dir, which, if followed, would lead two levels above the root.
    const Headers share{{"X-Orbvane-Base", "..%2Fsub%2F..%2F..%2Fdir"}};
    EXPECT_EQ(request("PUT", "/x.txt", {{"X-Orbvane-Base", "sub%2Fdir"}}, "in share").status, 201);
    EXPECT_EQ(dir.read("share/sub/dir/x.txt"), "in share");
    // The base may also come unescaped. The hrefs are relative to it, so x.txt is listed without
    // its sub/dir.
    const auto listing = request("PROPFIND", "/", {{"Depth", "1"}, {"X-Orbvane-Base", "sub/dir"}});
    EXPECT_TRUE(listing.body.contains("<D:href>/x.txt</D:href>"));
    // Climbing in the request path stops at the base, not at the server's own root.
    EXPECT_EQ(request("GET", "/../../x.txt", {{"X-Orbvane-Base", "sub%2Fdir"}}).body, "in share");
    // ".." components of the base are dropped, not followed: this is "sub/dir".
    EXPECT_EQ(request("GET", "/x.txt", share).body, "in share");
    // The base counts as the root of this request and is protected from DELETE in the same way.
    EXPECT_EQ(request("DELETE", "/", {{"X-Orbvane-Base", "sub%2Fdir"}}).status, 403);
    EXPECT_TRUE(QFileInfo(dir.filePath("share/sub/dir")).isDir());
}

// A share guest stays in the share's folder: a link there that leads
// elsewhere in the root serves nothing, like one that leads out of it.
TEST_F(WebDavMethods, AShareGuestStaysInsideTheSharesOwnFolder)
{
    dir.write("share/private/secret.txt", "secret");
    dir.write("share/shared/own.txt", "own");
    // Both links stay within the server's root, so a check against that root alone would let them
    // through; the share header narrows it to the shared folder.
    QFile::link(dir.filePath("share/private"), dir.filePath("share/shared/other"));
    QFile::link(dir.filePath("share/private/secret.txt"), dir.filePath("share/shared/s.txt"));
    const Headers share{{"X-Orbvane-Base", "shared"}, {"X-Orbvane-Share", "1"}};
    EXPECT_EQ(request("GET", "/own.txt", share).body, "own");
    EXPECT_EQ(request("GET", "/other/secret.txt", share).status, 404);
    EXPECT_EQ(request("GET", "/s.txt", share).status, 404);
    EXPECT_FALSE(request("PROPFIND", "/", share + Headers{{"Depth", "1"}}).body.contains("s.txt"));
    // Writing through such a link answers 403, where reading answers 404.
    EXPECT_EQ(request("PUT", "/other/new.txt", share, "x").status, 403);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("share/private/new.txt")));
    // The owner, without the share's headers, follows the same links.
    EXPECT_EQ(request("GET", "/shared/s.txt").body, "secret");
    // A share folder that is itself a link out of the shared folder's
    // reach serves nothing.
    QFile::link(outside.path(), dir.filePath("share/away"));
    EXPECT_EQ(request("GET", "/", {{"X-Orbvane-Base", "away"}}).status, 404);
}

// What the relay and the bridge add appears once and holds no control
// character; anything else was smuggled inside another field's value.
TEST_F(WebDavMethods, RepeatedOrMalformedOrbvaneFieldsAreRefused)
{
    dir.write("share/a.txt", "A");
    // Field names are compared without regard to case, so the two spellings in the first row count
    // as a repetition. The last two rows carry a tab and a DEL character.
    const QList<Headers> refused{
        {{"X-Orbvane-Readonly", "1"}, {"x-orbvane-readonly", "0"}},
        {{"X-Orbvane-Base", "a"}, {"X-Orbvane-Base", "."}},
        {{"X-Orbvane-Base", "a\tb"}},
        {{"X-Orbvane-Share", "1\x7f"}},
    };
    for (const Headers& headers : refused)
        EXPECT_EQ(request("PUT", "/b.txt", headers, "x").status, 400) << headers.first().second.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("share/b.txt")));
    // A single well-formed field passes, a read-only request may still read, and an unrelated X-
    // field does no harm.
    EXPECT_EQ(request("GET", "/a.txt", {{"X-Orbvane-Readonly", "1"}, {"X-Other", "1"}}).body, "A");
}

TEST_F(WebDavMethods, LockUnlockAndProppatchHoldNothing)
{
    const auto lock = request("LOCK", "/x.txt", {}, "<lockinfo/>");
    EXPECT_EQ(lock.status, 200);
    EXPECT_TRUE(lock.header("Lock-Token").startsWith("<opaquelocktoken:orbvane-"));
    // A second LOCK of the same path gets the same token again instead of a conflict, although the
    // first was not released.
    EXPECT_EQ(request("LOCK", "/x.txt").header("Lock-Token"), lock.header("Lock-Token"));
    // The header wraps the token in angle brackets, which mid(1) and chopped(1) remove; the body
    // holds it bare.
    EXPECT_TRUE(lock.body.contains("<D:href>" + lock.header("Lock-Token").mid(1).chopped(1) + "</D:href>"));
    EXPECT_EQ(request("UNLOCK", "/x.txt").status, 204);
    // Answered although no such file was made. The href keeps the escaped ampersand and joins the
    // prefix with a single slash.
    const auto patch = request("PROPPATCH", "/a%26b", {{"X-Forwarded-Prefix", "/p/"}}, "<propertyupdate/>");
    EXPECT_EQ(patch.status, 207);
    EXPECT_TRUE(patch.body.contains("<D:href>/p/a%26b</D:href>"));
}

TEST_F(WebDavMethods, LinksNeverLeadOutsideTheRoot)
{
    outside.write("secret.txt", "secret");
    QFile::link(outside.path(), dir.filePath("share/out"));
    QFile::link(outside.filePath("secret.txt"), dir.filePath("share/s.txt"));
    QFile::link("/etc", dir.filePath("share/etc"));
    dir.write("share/inside.txt", "fine");
    QFile::link(dir.filePath("share/inside.txt"), dir.filePath("share/alias.txt"));

    // Through a link that leaves the root, reads answer 404, in the JSON and zip forms too, while
    // writes answer 403. The last row shows that a link to a file inside the root still works.
    const struct {
        QByteArray method;
        QByteArray target;
        QByteArray body;
        int status;
    } cases[] = {
        {"GET", "/out/secret.txt", {}, 404},    {"GET", "/s.txt", {}, 404},
        {"GET", "/etc/passwd", {}, 404},        {"GET", "/etc/", {}, 404},
        {"GET", "/out/?json=1", {}, 404},       {"GET", "/out/?zip=1", {}, 404},
        {"PROPFIND", "/out/", {}, 404},         {"PUT", "/out/new.txt", "x", 403},
        {"PUT", "/out/secret.txt", "x", 403},   {"MKCOL", "/out/newdir", {}, 403},
        {"DELETE", "/out/secret.txt", {}, 403}, {"GET", "/alias.txt", {}, 200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(request(c.method, c.target, {}, c.body).status, c.status)
            << c.method.toStdString() << " " << c.target.toStdString();
    EXPECT_EQ(outside.read("secret.txt"), "secret");
    EXPECT_FALSE(QFileInfo::exists(outside.filePath("new.txt")));

    const auto listing = request("PROPFIND", "/", {{"Depth", "1"}});
    // Links leading out are left off the listing altogether, while alias.txt, which stays inside,
    // is kept.
    EXPECT_FALSE(listing.body.contains("/out/"));
    EXPECT_FALSE(listing.body.contains("<D:displayname>s.txt<"));
    EXPECT_TRUE(listing.body.contains("alias.txt"));
    const auto json = request("GET", "/?json=1");
    EXPECT_FALSE(json.body.contains("secret"));
    // The quotes keep this from matching a longer name that merely contains the letters.
    EXPECT_FALSE(json.body.contains("\"etc\""));
    const auto zip = request("GET", "/?zip=1");
    EXPECT_EQ(zip.status, 200);
    // A zip archive stores entry names uncompressed, so searching the raw bytes finds secret.txt
    // or passwd even where file contents are compressed.
    EXPECT_FALSE(zip.body.contains("secret"));
    EXPECT_FALSE(zip.body.contains("passwd"));
}

} // namespace
} // namespace orbvane::test
