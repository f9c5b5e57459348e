// The video page on a clip ffmpeg makes for the test: it opens and draws
// the picture, the play flag pauses and plays the same player without
// opening again, a source that does not open stays black, and the player
// goes with the page. Also the pager's poster frames (videoThumbBytes).
#include "core/concurrency/executors.h"
#include "features/viewers/media_kit.h"
#include "features/viewers/mpv_player.h"
#include "features/viewers/video_player_view.h"
#include "features/viewers/video_posters.h"
#include "features/widgets/app_icon_button.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"
#include "theme/theme_scope.h"

#include <QApplication>
#include <QCoroFuture>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// Milliseconds, for ffmpeg runs and event loop waits alike; reached only when something fails.
constexpr int kVideoWaitMs = 30000;

class VideoPlayerPageTest : public ::testing::Test {
protected:
    // Once for the suite, before any page creates its player.
    static void SetUpTestSuite() { prepareMediaKit(); }

    // A 2 s test picture (colour bars) made by ffmpeg; empty without it.
    QString clip()
    {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            return {};
        const QString out = dir.filePath(QStringLiteral("clip.mp4"));
        QProcess process;
        process.start(ffmpeg, {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc=duration=2:size=320x180:rate=10", "-pix_fmt", "yuv420p", out});
        // Failing to start, running too long and a non-zero exit all return an empty name, and the
        // callers then skip.
        if (!process.waitForFinished(kVideoWaitMs) || process.exitCode() != 0)
            return {};
        return out;
    }

    // A page shown in a window of its own, on the viewers' dark theme.
    std::unique_ptr<QWidget> show(const QString& source, bool play)
    {
        // The caller owns the window and must keep it: the page is its child and is deleted with
        // it.
        auto window = std::make_unique<QWidget>();
        new ThemeScope(*window, AppTheme::dark());
        page = new VideoPlayerView(source, play, texts, window.get());
        page->resize(320, 240);
        window->resize(320, 240);
        window->show();
        return window;
    }

    // Whether the picture shows the test pattern: several distinct colours,
    // neither the black page nor one washed-out colour.
    bool showsPicture() const
    {
        // Found by object name, so renaming that widget breaks this helper. The result is used
        // without a null check.
        auto* picture = page->findChild<QWidget*>(QStringLiteral("video-picture"));
        const QImage shot = picture->grab().toImage();
        QSet<QRgb> colours;
        // Every fourth pixel in both directions is enough for broad bars and keeps each poll
        // cheap.
        for (int y = 0; y < shot.height(); y += 4) {
            // The mask drops alpha and the low four bits of each channel, so slight compression
            // noise adds no colours: 0x12 and 0x1f both count as 0x10.
            for (int x = 0; x < shot.width(); x += 4)
                colours.insert(shot.pixel(x, y) & 0xf0f0f0);
        }
        // A black page gives a single colour, far below six.
        return colours.size() >= 6;
    }

    // The windows are locals of the test bodies, so they and their pages are gone before these
    // members are destroyed.
    AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
    test::TempDir dir;
    // Turns null when the window deletes the page, which is how a test sees that the page is gone.
    QPointer<VideoPlayerView> page;
};

TEST_F(VideoPlayerPageTest, OpensDrawsAndThePlayFlagTogglesWithoutOpeningAgain)
{
    const QString source = clip();
    if (source.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the clip";
    auto window = show(source, false);
    // Attached after show(), so the test relies on openFinished arriving later, from the event
    // loop.
    QSignalSpy finished(page.data(), &VideoPlayerView::openFinished);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, kVideoWaitMs));
    // Taking the entry out empties the spy, so the isEmpty() check further down catches a second
    // opening.
    EXPECT_EQ(finished.takeFirst().at(0).toBool(), true);
    EXPECT_TRUE(page->opened());
    EXPECT_FALSE(page->player().playing()) << "opened paused";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->pageWorkPending(); }, kVideoWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsPicture(); }, kVideoWaitMs)) << "the first picture is drawn";

    MpvPlayer* player = &page->player();
    // Created once the first load is over, so anything it records would be a reload.
    QSignalSpy loads(player, &MpvPlayer::loadFinished);
    page->setPlaying(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->playing(); }, kVideoWaitMs));
    page->setPlaying(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player->playing(); }, kVideoWaitMs));
    // Repeating the current value must change nothing.
    page->setPlaying(false);
    EXPECT_FALSE(player->playing());
    // The same address shows that toggling kept the player instead of replacing it.
    EXPECT_EQ(&page->player(), player);
    EXPECT_TRUE(loads.isEmpty()) << "the source is not opened again";
    EXPECT_TRUE(finished.isEmpty());

    // The player goes with the page.
    QPointer<MpvPlayer> kept(player);
    // Destroys the window, the page in it and the page's player; both guarded pointers must then
    // be null.
    window.reset();
    EXPECT_TRUE(page.isNull());
    EXPECT_TRUE(kept.isNull());
}

TEST_F(VideoPlayerPageTest, ASourceThatDoesNotOpenStaysBlack)
{
    // Asked to play, so the checks below also show that a failed opening doesn't leave the player
    // marked as playing.
    auto window = show(dir.filePath(QStringLiteral("missing.mp4")), true);
    QSignalSpy finished(page.data(), &VideoPlayerView::openFinished);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, kVideoWaitMs));
    EXPECT_EQ(finished.takeFirst().at(0).toBool(), false);
    EXPECT_FALSE(page->opened());
    EXPECT_FALSE(page->pageWorkPending());
    EXPECT_FALSE(page->player().playing());
    EXPECT_FALSE(showsPicture());
}

// Only the layout matters here, so a missing source will do and ffmpeg isn't needed.
TEST_F(VideoPlayerPageTest, PlaybackControlsRunLeftToRightInARightToLeftLanguage)
{
    auto window = show(dir.filePath(QStringLiteral("missing.mp4")), false);
    // Children inherit the direction unless they set their own, so the slider stays left to right
    // only if the controls fix theirs.
    window->setLayoutDirection(Qt::RightToLeft);
    // Lets the pending layout work run before positions are read.
    QApplication::processEvents();
    auto* position = page->findChild<QSlider*>();
    auto* playPause = page->findChild<AppIconButton*>();
    ASSERT_TRUE(position && playPause);
    EXPECT_FALSE(position->isRightToLeft()) << "the position would fill from the right";
    // Both corners are mapped to the page, since x() alone is relative to each widget's own
    // parent.
    EXPECT_LT(playPause->mapTo(page, QPoint()).x(), position->mapTo(page, QPoint()).x());
}

// --- poster frames --------------------------------------------------------------------------------

TEST_F(VideoPlayerPageTest, PostersComeOncePerPathAndOnlyFromVideos)
{
    const QString source = clip();
    if (source.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the clip";
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    Executors executors{Executors::Options{.cpuThreads = 1, .ioThreads = 1}};
    // Counted through a reference, so it is declared before the posters object that holds the
    // lambda.
    int lookups = 0;
    VideoPosters posters(executors, [&] {
        ++lookups;
        return std::optional<QString>(ffmpeg);
    });
    // Both calls are made before the event loop runs, so the second one arrives while the first
    // poster may still be in progress. One lookup for two calls shows that the work is shared, not
    // just its finished result.
    QFuture<QByteArray> poster = posters.videoThumbBytes(source);
    QFuture<QByteArray> again = posters.videoThumbBytes(source);
    EXPECT_EQ(lookups, 1) << "the second call gets the first future";
    ASSERT_TRUE(QTest::qWaitFor([&] { return poster.isFinished() && again.isFinished(); }, kVideoWaitMs));
    EXPECT_EQ(poster.result(), again.result());
    const QImage image = QImage::fromData(poster.result());
    ASSERT_FALSE(image.isNull());
    // The poster keeps the clip's own size.
    EXPECT_EQ(image.size(), QSize(320, 180));

    // Not a video, a clip shorter than the usual seek, no ffmpeg at all.
    const QString text = dir.write(QStringLiteral("notes.mp4"), "not a video");
    // A file that isn't a video finishes with empty bytes; the .mp4 name doesn't matter.
    QFuture<QByteArray> none = posters.videoThumbBytes(text);
    ASSERT_TRUE(QTest::qWaitFor([&] { return none.isFinished(); }, kVideoWaitMs));
    EXPECT_TRUE(none.result().isEmpty());
    QProcess shortClip;
    const QString brief = dir.filePath(QStringLiteral("brief.mp4"));
    // 0.3 s at 10 frames a second is about three frames. The 160 by 90 size differs from the other
    // clip's, so the two posters can't be confused.
    shortClip.start(ffmpeg, {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             "testsrc=duration=0.3:size=160x90:rate=10", "-pix_fmt", "yuv420p", brief});
    ASSERT_TRUE(shortClip.waitForFinished(kVideoWaitMs));
    // Called directly, this blocks until the poster is taken and goes past the per-path sharing.
    EXPECT_EQ(QImage::fromData(VideoPosters::takePoster(ffmpeg, brief)).size(), QSize(160, 90));
    // A separate object, because the first one already has a poster for this source.
    VideoPosters without(executors, [] { return std::optional<QString>(); });
    QFuture<QByteArray> empty = without.videoThumbBytes(source);
    // Without ffmpeg there is nothing to wait for: the future is finished on return.
    EXPECT_TRUE(empty.isFinished());
    EXPECT_TRUE(empty.result().isEmpty());
}

} // namespace
} // namespace orbvane
