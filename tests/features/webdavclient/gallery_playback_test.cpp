// libmpv plays and seeks an encrypted clip of the project's own file server
// through the gallery's decrypting proxy, as the gallery's video page does:
// range requests for the seek, decrypted on the way.
#include "core/concurrency/executors.h"
#include "core/files/file_hash_cache.h"
#include "core/webdav/webdav_server.h"
#include "core/webdavclient/media_decrypt_proxy.h"
#include "features/viewers/media_kit.h"
#include "features/viewers/mpv_player.h"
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

constexpr int kMediaWaitMs = 30000;

TEST(GalleryPlayback, MpvPlaysAndSeeksAnEncryptedClipThroughTheProxy)
{
    prepareMediaKit();
    test::TempDir dir;
    test::TempDir state;
    const QString root = dir.filePath(QStringLiteral("share"));
    QDir().mkpath(root);
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "no ffmpeg to make the clip";
    QProcess making;
    making.start(ffmpeg,
                 {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=4:size=96x64:rate=10",
                  "-pix_fmt", "yuv420p", "-movflags", "+faststart", root + QStringLiteral("/clip.mp4")});
    ASSERT_TRUE(making.waitForFinished(kMediaWaitMs) && making.exitCode() == 0);

    Executors executors;
    FileHashCache hashCache(state.path(), executors);
    WebDavServer server(executors, hashCache);
    auto& config = server.config();
    config.root = root;
    config.user = QStringLiteral("u");
    config.password = QStringLiteral("p");
    config.port = 0;
    config.bindAddress = QHostAddress::LocalHost;
    test::runTask(server.start());

    MediaDecryptProxy proxy;
    test::runTask(proxy.start({{QStringLiteral("Authorization"), QString::fromLatin1(test::basicAuth("u", "p"))}}));
    ASSERT_TRUE(proxy.decrypts());
    const QString local = proxy.localUrlFor(QStringLiteral("http://127.0.0.1:%1/clip.mp4").arg(server.boundPort()));

    {
        MpvPlayer player(MpvPlayer::Options{false, QStringLiteral("null")});
        ASSERT_TRUE(player.valid());
        ASSERT_TRUE(test::runTask(player.open(local, {}, false)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return player.durationMs() > 0; }, kMediaWaitMs));
        EXPECT_NEAR(double(player.durationMs()), 4000.0, 300.0);
        player.seek(2500);
        EXPECT_TRUE(QTest::qWaitFor([&] { return player.positionMs() >= 2000; }, kMediaWaitMs)) << player.positionMs();
        player.play();
        EXPECT_TRUE(QTest::qWaitFor([&] { return player.playing(); }, kMediaWaitMs));
    }
    proxy.dispose();
    test::runTask(server.stop());
}

} // namespace
} // namespace orbvane
