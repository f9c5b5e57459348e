#include "core/webdav/zip_archive_writer.h"
#include "tests/core/webdav/webdav_test_fixture.h"
#include "tests/support/scoped_env.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

namespace orbvane {
namespace {

// A folder far too large to archive in the time of a test (sparse files
// cost no disk), with the server's temporary folders in a folder of the
// test's own, so that a build can be seen to start and to end.
class WebDavZipCancelTest : public test::WebDavFixture {
protected:
    void SetUp() override
    {
        env.set("TMPDIR", QFile::encodeName(temp.path()));
        WebDavFixture::SetUp();
        const QString big = root + QStringLiteral("/big");
        QDir().mkpath(big);
        for (int i = 0; i < 64; ++i) {
            QFile file(big + QStringLiteral("/zeros-%1.bin").arg(i));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize(qint64(1) << 30));
        }
    }

    QStringList builds() const
    {
        return QDir(temp.path()).entryList({QStringLiteral("orbvane_zip*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    test::TempDir temp;
    test::ScopedEnv env;
};

TEST_F(WebDavZipCancelTest, HeadBuildsNothing)
{
    const auto answer = request("HEAD", "/big/?zip=1");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("Content-Type"), "application/zip");
    EXPECT_TRUE(answer.header("Content-Disposition").startsWith("attachment; filename=\"big.zip\""));
    EXPECT_FALSE(answer.hasHeader("Content-Length"));
    EXPECT_TRUE(builds().isEmpty());
}

TEST_F(WebDavZipCancelTest, ClientLeavingStopsTheBuild)
{
    test::runBlockingClient(port(), [&](QTcpSocket& socket) {
        socket.write("GET /big/?zip=1 HTTP/1.1\r\nHost: x\r\nAuthorization: " +
                     test::basicAuth("user", QStringLiteral("sécret").toUtf8()) + "\r\n\r\n");
        socket.waitForBytesWritten(5000);
        QDeadlineTimer started(10000);
        while (builds().isEmpty() && !started.hasExpired())
            QThread::msleep(10);
        ASSERT_FALSE(builds().isEmpty());
        socket.abort();
    });
    // A whole build takes far longer than this bound; a stopped one ends
    // between two pieces of a file and removes its folder.
    QDeadlineTimer stopped(20000);
    while (!builds().isEmpty() && !stopped.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(builds().isEmpty());
    EXPECT_EQ(request("GET", "/big/zeros-0.bin", {{"Range", "bytes=0-3"}}).body, QByteArray(4, '\0'));
}

TEST(ZipArchiveWriterStop, AStoppedBuildFailsWithoutReadingOn)
{
    test::TempDir dir;
    QFile file(dir.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a");
    file.close();
    std::stop_source stop;
    stop.request_stop();
    const auto written = ZipArchiveWriter::write(dir.path(), dir.filePath(QStringLiteral("out.zip")),
                                                 QDir(dir.path()).canonicalPath(), stop.get_token());
    EXPECT_FALSE(written.has_value());
}

} // namespace
} // namespace orbvane
