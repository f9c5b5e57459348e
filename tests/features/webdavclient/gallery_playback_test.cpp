// libmpv plays and seeks an encrypted clip of the project's own file server
// through the gallery's decrypting proxy, as the gallery's video page does:
// range requests for the seek, decrypted on the way.
#include "core/concurrency/executors.h"
#include "core/files/file_hash_cache.h"
#include "core/webdav/webdav_server.h"
#include "core/webdavclient/media_decrypt_proxy.h"
#include "features/viewers/media_kit.h"
#include "features/viewers/mpv_player.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/raw_http_client.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// Upper limit for each wait on ffmpeg or the player; the waits end as soon as their condition
// holds.
constexpr int kMediaWaitMs = 30000;

TEST(GalleryPlayback, MpvPlaysAndSeeksAnEncryptedClipThroughTheProxy)
{
    prepareMediaKit();
    test::TempDir dir;
    // Kept apart from the shared folder, so the hash cache's directory is not part of what the
    // server offers.
    test::TempDir state;
    const QString root = dir.filePath(QStringLiteral("share"));
    QDir().mkpath(root);
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "no ffmpeg to make the clip";
    QProcess making;
    // The clip lasts 4 seconds, which the duration check below relies on. The faststart flag puts
    // the MP4 index ahead of the media data, so a player can read it without first fetching the
    // end of the file.
    making.start(ffmpeg,
                 {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=4:size=96x64:rate=10",
                  "-pix_fmt", "yuv420p", "-movflags", "+faststart", root + QStringLiteral("/clip.mp4")});
    ASSERT_TRUE(making.waitForFinished(kMediaWaitMs) && making.exitCode() == 0);

    Executors executors;
    FileHashCache hashCache(state.path(), executors);
    WebDavServer server(executors, hashCache);
    auto& config = server.config();
    config.root = root;
    // The same pair goes into the proxy's Authorization header below; if they differ, the server
    // refuses the proxy's requests.
    config.user = QStringLiteral("u");
    config.password = QStringLiteral("p");
    // Port 0 lets the system pick a free one, so the real number is known only after the start and
    // is read from boundPort().
    config.port = 0;
    config.bindAddress = QHostAddress::LocalHost;
    test::runTask(server.start());

    MediaDecryptProxy proxy;
    test::runTask(proxy.start({{QStringLiteral("Authorization"), QString::fromLatin1(test::basicAuth("u", "p"))}}));
    // Without this the clip could play through a proxy that decrypts nothing, and the test would
    // prove less than its name says.
    ASSERT_TRUE(proxy.decrypts());
    const QString local = proxy.localUrlFor(QStringLiteral("http://127.0.0.1:%1/clip.mp4").arg(server.boundPort()));

    {
        // The player lives in a block of its own, so it is destroyed before the proxy and the
        // server it reads from are shut down.
        MpvPlayer player(MpvPlayer::Options{false, QStringLiteral("null")});
        ASSERT_TRUE(player.valid());
        ASSERT_TRUE(test::runTask(player.open(local, false)));
        // The duration is not assumed to be known when open returns, so it is waited for before it
        // is compared.
        EXPECT_TRUE(QTest::qWaitFor([&] { return player.durationMs() > 0; }, kMediaWaitMs));
        EXPECT_NEAR(double(player.durationMs()), 4000.0, 300.0);
        player.seek(2500);
        // Accepts a landing up to half a second short of the target. Playback is asked for only
        // afterwards, so the position has to come from the seek.
        EXPECT_TRUE(QTest::qWaitFor([&] { return player.positionMs() >= 2000; }, kMediaWaitMs)) << player.positionMs();
        player.play();
        EXPECT_TRUE(QTest::qWaitFor([&] { return player.playing(); }, kMediaWaitMs));
    }
    proxy.dispose();
    test::runTask(server.stop());
}

// The player gets no credential and nothing but the proxy's loopback
// address; what it opens is played, never followed: a "movie.mp4" that is
// really a playlist (or an HLS list, an EDL, a CUE sheet) naming another
// address makes no request there.
TEST(GalleryPlayback, ThePlayerOpensOnlyTheLoopbackAndFollowsNoReferenceInAFile)
{
    prepareMediaKit();
    // Stands for the other address. It has real replies for both paths, so a player that did
    // follow a reference would find something there, and the request would be recorded.
    test::FakeHttpServer elsewhere;
    elsewhere.on("GET", "/evil.mp4", test::FakeHttpReply{.body = QByteArray(4096, 'x')});
    elsewhere.on("GET", "/seg.ts", test::FakeHttpReply{.body = QByteArray(4096, 'x')});
    const QByteArray far = elsewhere.url(QStringLiteral("/evil.mp4")).toEncoded();
    const QByteArray segment = elsewhere.url(QStringLiteral("/seg.ts")).toEncoded();
    test::FakeHttpServer server;
    const struct {
        const char* what;
        QByteArray body;
    } files[] = {
        {"an m3u playlist", "#EXTM3U\n#EXTINF:10,clip\n" + far + "\n"},
        {"a bare list of addresses", far + "\n" + far + "\n"},
        {"an HLS list",
         "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\n" + segment + "\n#EXT-X-ENDLIST\n"},
        {"a PLS playlist", "[playlist]\nFile1=" + far + "\nNumberOfEntries=1\nVersion=2\n"},
        {"an EDL", "# mpv EDL v0\n" + far + ",0,10\n"},
        {"a CUE sheet", "FILE \"" + far + "\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.what);
        // Each pass serves the next body under the same video name and content type, so nothing
        // but the content gives the playlist away.
        server.on("GET", "/movie.mp4",
                  test::FakeHttpReply{.headers = {{"content-type", "video/mp4"}}, .body = file.body});
        MpvPlayer player(MpvPlayer::Options{false, QStringLiteral("null")});
        ASSERT_TRUE(player.valid());
        // The result is not checked: such a file may open or fail, and what counts is where
        // requests went.
        test::runTask(player.open(server.url(QStringLiteral("/movie.mp4")).toString(), true));
        // Gives a followed reference time to reach the other server, as an empty list right after
        // opening would prove nothing.
        QTest::qWait(300);
        EXPECT_FALSE(server.requests().isEmpty()) << "the loopback address itself is opened";
        EXPECT_TRUE(elsewhere.requests().isEmpty());
    }
    // Only http on the loopback: not a name for it, not another scheme.
    for (const QString& address : {QStringLiteral("http://localhost:%1/movie.mp4").arg(server.port()),
                                   QStringLiteral("http://u:p@127.0.0.1:%1/movie.mp4").arg(server.port()),
                                   QStringLiteral("https://127.0.0.1:%1/movie.mp4").arg(server.port()),
                                   QStringLiteral("ftp://127.0.0.1:%1/movie.mp4").arg(server.port())}) {
        // The server already holds requests from the files above, so the count has to stay the
        // same and not be zero.
        const qsizetype before = server.requests().size();
        MpvPlayer player(MpvPlayer::Options{false, QStringLiteral("null")});
        // Open must report failure and also send nothing, so the count is compared again after a
        // short wait for a late request.
        EXPECT_FALSE(test::runTask(player.open(address, false))) << address.toStdString();
        QTest::qWait(100);
        EXPECT_EQ(server.requests().size(), before) << address.toStdString();
    }
}

} // namespace
} // namespace orbvane
