// The fake HTTP server against curl: what the client tests rely on is real
// HTTP, faults included.
#include "tests/support/fake_http_server.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QCoroProcess>
#include <QProcess>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpReply;
using test::FakeHttpServer;
using test::runTask;

// The exit code starts at -1, which no finished curl reports, so a default value cannot pass for
// success.
struct CurlRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs curl while the loop keeps serving.
QCoro::Task<CurlRun> curl(QStringList args)
{
    QProcess process;
    // -sS hides the progress meter but keeps error messages on stderr, which the checks print on
    // failure. Curl's own limit of 20 s comes before the 30 s wait below, so a stuck transfer ends
    // with a curl exit code.
    auto started = qCoro(process).start(QStringLiteral("curl"), QStringList{"-sS", "--max-time", "20"} + args);
    co_await std::move(started);
    auto finished = qCoro(process).waitForFinished(30s);
    co_await std::move(finished);
    co_return CurlRun{
        .exitCode = process.exitCode(), .out = process.readAllStandardOutput(), .err = process.readAllStandardError()};
}

TEST(FakeHttpServerPeer, CurlReadsScriptedAnswersAndSeesInjectedFaults)
{
    FakeHttpServer server;
    // The 11-byte body goes out in pieces of 4, 4 and 3 bytes, 20 ms apart, and curl must still
    // join them into one answer.
    server.on("GET", "/hello",
              FakeHttpReply{
                  .headers = {{"X-Fake", "yes"}}, .body = "hello, curl", .slowChunkBytes = 4, .slowInterval = 20ms});
    server.on("POST", "/upload", FakeHttpReply{.status = 201});
    server.on("GET", "/cut", FakeHttpReply{.body = QByteArray(10000, 'x'), .closeAfterBytes = 100});
    test::TempDir dir;
    const QString upload = dir.write("upload.bin", QByteArray(200000, 'u'));

    // With -i the headers go to stdout ahead of the body, so one buffer shows all three parts.
    const auto hello = runTask(curl({"-i", server.url("/hello").toString()}));
    EXPECT_EQ(hello.exitCode, 0) << hello.err.toStdString();
    EXPECT_TRUE(hello.out.startsWith("HTTP/1.1 200 OK\r\n")) << hello.out.toStdString();
    EXPECT_TRUE(hello.out.contains("\r\nX-Fake: yes\r\n")) << hello.out.toStdString();
    EXPECT_TRUE(hello.out.endsWith("\r\n\r\nhello, curl")) << hello.out.toStdString();

    // The body is thrown away and -w prints just the status code, so stdout is exactly "201".
    const auto post = runTask(curl(
        {"-o", "/dev/null", "-w", "%{http_code}", "--data-binary", "@" + upload, server.url("/upload").toString()}));
    EXPECT_EQ(post.out, "201") << post.err.toStdString();

    // 18: "partial file", the transfer ended before the announced length.
    const auto cut = runTask(curl({"-o", "/dev/null", server.url("/cut").toString()}));
    EXPECT_EQ(cut.exitCode, 18) << cut.err.toStdString();

    const auto received = server.requests();
    ASSERT_EQ(received.size(), 3);
    // Each curl run ended before the next began, so index 1 is the upload.
    EXPECT_EQ(received[1].method, "POST");
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two bodies of 200000 bytes.
    EXPECT_TRUE(received[1].body == QByteArray(200000, 'u'));
    EXPECT_TRUE(received[1].headers.value("User-Agent").startsWith("curl/"));
}

} // namespace
} // namespace orbvane
