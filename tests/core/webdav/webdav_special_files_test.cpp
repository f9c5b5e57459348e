/*
 * Checks that the WebDAV server treats anything but a regular file as absent, whichever way it is
 * asked. SetUp() fills one folder with a plain file and several special files and records the
 * names of the latter in specials. The tests then walk that list through direct requests,
 * PROPFIND, the JSON listing and the zip download.
 */
#include "tests/core/webdav/webdav_test_fixture.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace orbvane {
namespace {

using test::RawHttpResponse;

// A folder holding one regular file beside a FIFO, a listening socket, a
// device node (where this process may make one) and a link to the FIFO:
// only the file may ever show, and nothing may open the others.
class WebDavSpecialFilesTest : public test::WebDavFixture {
protected:
    void SetUp() override
    {
        // The base class goes first because it sets root and starts the server; the folder is
        // filled while the server already runs.
        WebDavFixture::SetUp();
        folder = root + QStringLiteral("/mixed");
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/plain.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("plain");
        file.close();
        // Opening a FIFO to read blocks until a writer appears, and none ever does here, so a
        // server that opened it would hang.
        ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/pipe").constData(), 0644), 0);
        // The target is relative and resolves inside the folder, so the link leads to the FIFO
        // beside it.
        ASSERT_EQ(::symlink("pipe", QFile::encodeName(folder + "/pipe-link").constData()), 0);
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socketPath = QFile::encodeName(folder + "/socket");
        // Strictly less, so that the zeroed address keeps a terminating null after the copied
        // path.
        ASSERT_LT(static_cast<size_t>(socketPath.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, socketPath.constData(), static_cast<size_t>(socketPath.size()));
        ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(socketFd, 1), 0);
        // Filled before the device is tried, because mknod() usually needs privileges. Where it
        // fails, the tests run without "zero".
        specials = {"pipe", "pipe-link", "socket"};
        // A copy of /dev/zero: reading it would never end.
        if (::mknod(QFile::encodeName(folder + "/zero").constData(), S_IFCHR | 0644, makedev(1, 5)) == 0)
            specials.append("zero");
    }

    void TearDown() override
    {
        ::close(socketFd);
        WebDavFixture::TearDown();
    }

    QString folder;
    // Stays -1 if SetUp() stops at an earlier assertion. TearDown() still runs then, and close(-1)
    // merely fails.
    int socketFd = -1;
    QList<QByteArray> specials;
};

TEST_F(WebDavSpecialFilesTest, AreAnswered404WithoutBeingOpened)
{
    for (const QByteArray& name : specials) {
        SCOPED_TRACE(name.constData());
        // The same name is asked for plainly and with each option that changes how a file is
        // delivered, so no variant may skip the check.
        for (const QByteArray query : {"", "?thumb=1", "?enc=1", "?remux=1"}) {
            EXPECT_EQ(request("GET", "/mixed/" + name + query).status, 404) << query.constData();
            EXPECT_EQ(request("HEAD", "/mixed/" + name + query).status, 404) << query.constData();
        }
        EXPECT_EQ(request("PROPFIND", "/mixed/" + name, {{"Depth", "0"}}).status, 404);
    }
    // The server is still answering.
    EXPECT_EQ(request("GET", "/mixed/plain.txt").body, "plain");
}

TEST_F(WebDavSpecialFilesTest, AreLeftOutOfListings)
{
    const RawHttpResponse propfind =
        request("PROPFIND", "/mixed/", {{"Depth", "1"}}, "<propfind><prop><n:contenthash/></prop></propfind>");
    EXPECT_EQ(propfind.status, 207);
    EXPECT_TRUE(propfind.body.contains("/mixed/plain.txt"));
    // The "<" ends the address in the XML, so "pipe" is matched as a whole name and not as the
    // start of "pipe-link".
    for (const QByteArray& name : specials)
        EXPECT_FALSE(propfind.body.contains("/mixed/" + name + "<")) << name.constData();

    for (const QByteArray sort : {"name", "size", "time"}) {
        const RawHttpResponse json = request("GET", "/mixed/?json=1&sort=" + sort);
        ASSERT_EQ(json.status, 200);
        const auto listing = nlohmann::json::parse(json.body.toStdString());
        // The total has to agree with the entries: special files may not be counted and then left
        // out.
        EXPECT_EQ(listing["total"], 1) << sort.constData();
        ASSERT_EQ(listing["entries"].size(), 1u);
        EXPECT_EQ(listing["entries"][0]["name"], "plain.txt");
    }

    const RawHttpResponse zip = request("GET", "/mixed/?zip=1");
    EXPECT_EQ(zip.status, 200);
    EXPECT_TRUE(zip.body.contains("plain.txt"));
    // Zip stores entry names uncompressed, so a plain search of the bytes would find them.
    for (const QByteArray& name : specials)
        EXPECT_FALSE(zip.body.contains(name)) << name.constData();
}

} // namespace
} // namespace orbvane
