// The players: the audio sheet's rules against a scripted player, then
// libmpv itself on a clip and a tone that ffmpeg makes for the test (no
// audio or video device: vo and ao are null). Also the PDF page's document
// and the linked text's pieces.
#include "features/filebrowser/linkified_text.h"
#include "features/viewers/audio_sheet_model.h"
#include "features/viewers/media_kit.h"
#include "features/viewers/mpv_library.h"
#include "features/viewers/mpv_player.h"
#include "features/viewers/pdf_page_model.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QCoroSignal>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runTask;

// Milliseconds, the upper bound for an ffmpeg run and for each wait on mpv. The waits return as
// soon as their condition holds, so only a failing run takes this long.
constexpr int kMediaWaitMs = 30000;

// A player whose opening the test finishes by hand.
class ScriptedPlayer : public MediaPlayer {
public:
    // The count lives outside the player, so a test can still read it after the player is
    // destroyed. The int must outlive the player.
    explicit ScriptedPlayer(int* alive) : _alive(alive) { ++*_alive; }
    ~ScriptedPlayer() override { --*_alive; }

    // Suspends until the next changed(), then returns what answer() stored. Any changed() ends the
    // wait, so a play(), pause() or seek() sent before answer() would finish the opening with the
    // default false.
    QCoro::Task<bool> open(QString, bool play) override
    {
        _playing = play;
        auto answer = qCoro(this, &MediaPlayer::changed);
        co_await std::move(answer);
        co_return _answer;
    }
    void play() override { _playing = true, emit changed(); }
    void pause() override { _playing = false, emit changed(); }
    void seek(qint64 ms) override { position = ms, emit changed(); }
    qint64 positionMs() const override { return position; }
    qint64 durationMs() const override { return duration; }
    bool playing() const override { return _playing; }

    // Ends the opening with OPENED.
    void answer(bool opened)
    {
        // Stored before the signal, because open() reads it when the signal resumes it.
        _answer = opened;
        emit changed();
    }

    // Public and plain, so a test can set the length before the opening is answered without
    // emitting changed(), which would end the opening early.
    qint64 position = 0;
    qint64 duration = 0;

private:
    int* _alive;
    bool _playing = false;
    bool _answer = false;
};

// The factory captures this, so a rig must stay where it was built. The model is declared last: it
// is destroyed first, while the count that the player's destructor lowers still exists.
struct AudioRig {
    int alive = 0;
    ScriptedPlayer* last = nullptr;
    AudioSheetModel model{QStringLiteral("/music/song.mp3"), QStringLiteral("song.mp3"), [this] {
                              auto player = std::make_unique<ScriptedPlayer>(&alive);
                              // Borrowed: ownership goes to the model through the returned
                              // pointer, so last dangles once that player is destroyed.
                              last = player.get();
                              return std::unique_ptr<MediaPlayer>(std::move(player));
                          }};
};

// --- the audio sheet ------------------------------------------------------------------------------

TEST(AudioSheet, TimesAsTheSheetShowsThem)
{
    // 3725 s is 1 h, 2 min and 5 s. The hour has no leading zero, and below one hour its field is
    // dropped.
    EXPECT_EQ(formatPlaybackTime(3725 * 1000), QStringLiteral("1:02:05"));
    EXPECT_EQ(formatPlaybackTime(65 * 1000), QStringLiteral("01:05"));
    EXPECT_EQ(formatPlaybackTime(0), QStringLiteral("00:00"));
    // One millisecond short of an hour: part seconds are cut, since rounding up would show
    // 1:00:00.
    EXPECT_EQ(formatPlaybackTime(3599999), QStringLiteral("59:59"));
}

TEST(AudioSheet, ReadyPlaysAndPlayAtTheEndRestarts)
{
    AudioRig rig;
    // A QCoro task runs at once up to its first suspension, so the factory has been called and
    // open() is waiting when init() returns. The task is kept and finished by runTask() after the
    // answer.
    QCoro::Task<void> starting = rig.model.init();
    ASSERT_NE(rig.last, nullptr);
    rig.last->duration = 65000;
    rig.last->answer(true);
    runTask(std::move(starting));
    EXPECT_TRUE(rig.model.state().ready);
    EXPECT_TRUE(rig.model.state().playing);
    EXPECT_EQ(rig.model.state().duration, QStringLiteral("01:05"));

    rig.model.playPause();
    EXPECT_FALSE(rig.model.state().playing);
    // The position now equals the duration of 65000 ms, which counts as the end. The next
    // playPause() must go back to 0 as well as play; without this seek it would just resume.
    rig.last->seek(65000);
    rig.model.playPause();
    EXPECT_EQ(rig.last->position, 0);
    EXPECT_TRUE(rig.model.state().playing);
}

TEST(AudioSheet, ClosedBeforeReadyLeavesNoPlayerAndFailuresShow)
{
    AudioRig rig;
    QCoro::Task<void> starting = rig.model.init();
    EXPECT_EQ(rig.alive, 1);
    // Closing while open() is still suspended must not destroy the player yet: the next line calls
    // it, and the coroutine still reads its members. It goes when the opening ends, so the count
    // is checked after runTask().
    rig.model.close();
    rig.last->answer(true);
    runTask(std::move(starting));
    EXPECT_EQ(rig.alive, 0);
    EXPECT_FALSE(rig.model.state().ready);
    EXPECT_FALSE(rig.model.hasPlayer());

    // A rig of its own, because the first model is already closed.
    AudioRig failing;
    QCoro::Task<void> opening = failing.model.init();
    failing.last->answer(false);
    runTask(std::move(opening));
    EXPECT_TRUE(failing.model.state().failed);
    EXPECT_FALSE(failing.model.state().ready);
}

// --- libmpv on generated media --------------------------------------------------------------------

class GeneratedMedia : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite creates an mpv player.
    static void SetUpTestSuite() { prepareMediaKit(); }

    // Runs ffmpeg to make NAME from a lavfi source; skips without ffmpeg.
    QString make(const QString& name, const QStringList& input)
    {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            return {};
        const QString out = dir.filePath(name);
        QProcess process;
        // No reading from the terminal, errors only, and overwriting without a question, so ffmpeg
        // can't stop to wait for input.
        QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                         QStringLiteral("-y")};
        // The output name comes last because ffmpeg applies options to the file that follows them;
        // a trailing -pix_fmt in the input list therefore sets the output's format.
        args << input << out;
        process.start(ffmpeg, args);
        // A failed start, a timeout and a non-zero exit all give an empty name, which the tests
        // turn into a skip.
        if (!process.waitForFinished(kMediaWaitMs) || process.exitCode() != 0)
            return {};
        return out;
    }

    std::unique_ptr<MpvPlayer> quietPlayer()
    {
        return std::make_unique<MpvPlayer>(MpvPlayer::Options{false, QStringLiteral("null")});
    }

    // Each test gets a new fixture and so its own directory; no clip is shared between tests.
    test::TempDir dir;
};

TEST_F(GeneratedMedia, ClipOpensAndThePlayFlagToggles)
{
    const QString clip = make(QStringLiteral("clip.mp4"),
                              {"-f", "lavfi", "-i", "testsrc=duration=2:size=64x48:rate=10", "-pix_fmt", "yuv420p"});
    if (clip.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the clip";
    const auto player = quietPlayer();
    ASSERT_TRUE(player->valid());
    EXPECT_TRUE(runTask(player->open(clip, false)));
    // The length may become known only after open() has answered, so it is polled. The 200 ms of
    // tolerance below allows for a container that doesn't store exactly 2 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->durationMs() > 0; }, kMediaWaitMs));
    EXPECT_NEAR(double(player->durationMs()), 2000.0, 200.0);
    EXPECT_FALSE(player->playing());
    player->play();
    // The flag may follow play() and pause() only after events have run, hence a wait rather than
    // a direct check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->playing(); }, kMediaWaitMs));
    player->pause();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player->playing(); }, kMediaWaitMs));

    const auto missing = quietPlayer();
    EXPECT_FALSE(runTask(missing->open(dir.filePath(QStringLiteral("none.mp4")), true)));
}

TEST_F(GeneratedMedia, ToneShowsItsDurationInTheSheet)
{
    // 65 s takes the display past one minute, giving 01:05. The low sample rate keeps the file
    // near 1 MB: 65 x 8000 samples of two bytes.
    const QString tone =
        make(QStringLiteral("tone.wav"), {"-f", "lavfi", "-i", "sine=frequency=440:duration=65:sample_rate=8000"});
    if (tone.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the tone";
    AudioSheetModel model(tone, QStringLiteral("tone.wav"), [this] { return quietPlayer(); });
    runTask(model.init());
    ASSERT_TRUE(model.state().ready);
    // Ready doesn't promise a duration yet, so the text is waited for separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.state().duration == QLatin1String("01:05"); }, kMediaWaitMs))
        << model.state().duration.toStdString();
    // With no opening under way, close() drops the player at once, unlike the close before ready
    // above.
    model.close();
    EXPECT_FALSE(model.hasPlayer());
}

// --- PDF ------------------------------------------------------------------------------------------

// The player library is opened on first use: a missing library, or one
// without its entry points, leaves nothing half-bound and says why.
TEST(MpvLibraryLoading, OpensTheBuiltAgainstLibraryAndRefusesOthersWithAReason)
{
    const MpvLibrary real;
    EXPECT_TRUE(real.loaded()) << qPrintable(real.why());
    EXPECT_NE(real.create, nullptr);
    EXPECT_NE(real.renderContextSetUpdateCallback, nullptr);

    const MpvLibrary missing("libno-such-player.so.9");
    EXPECT_FALSE(missing.loaded());
    EXPECT_TRUE(missing.why().contains(QLatin1String("libno-such-player.so.9"))) << qPrintable(missing.why());

    // zlib is a real library, so loading succeeds and the refusal comes from the entry point
    // lookup. The reason names both the library and the symbol.
    const MpvLibrary other("libz.so.1");
    EXPECT_FALSE(other.loaded());
    EXPECT_EQ(other.why(), QStringLiteral("libz.so.1 has no mpv_create"));
}

TEST(PdfPage, ThreePagesOpenAndOtherFilesSayWhy)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("three.pdf"));
    {
        // The scope ends the painter and then the writer, in reverse order of declaration, so the
        // PDF is complete before it is opened below.
        QPdfWriter writer(path);
        QPainter painter(&writer);
        for (int page = 1; page <= 3; ++page) {
            painter.drawText(100, 100, QStringLiteral("Page %1").arg(page));
            // The writer starts on a first page, so three pages need two breaks; a third would add
            // an empty fourth page.
            if (page < 3)
                writer.newPage();
        }
    }
    const PdfOpenResult three = openPdfDocument(path);
    EXPECT_EQ(three.pages, 3);
    EXPECT_FALSE(three.error.has_value());
    EXPECT_EQ(openPdfDocument(dir.write(QStringLiteral("fake.pdf"), "not a pdf")).pages, 0);
    EXPECT_TRUE(openPdfDocument(dir.write(QStringLiteral("fake.pdf"), "not a pdf")).error.has_value());
    EXPECT_EQ(openPdfDocument(dir.filePath(QStringLiteral("none.pdf"))).error, QStringLiteral("not found"));
}

// --- linked text ----------------------------------------------------------------------------------

TEST(LinkifiedSpans, LinksEndBeforeClosingPunctuationAndSpaces)
{
    const QList<LinkSpan> spans =
        linkifySpans(QStringLiteral("(see https://example.org/a). Then http://x.io/b.! next, HTTPS://Y.io"));
    // A closing bracket stays with the text after the link, giving "). Then " as one piece, while
    // the trimmed ".!" is a piece of its own. Joined in order, the pieces give back the input, and
    // the upper-case scheme is kept as typed.
    const QList<LinkSpan> expected{
        {QStringLiteral("(see "), {}},
        {QStringLiteral("https://example.org/a"), QStringLiteral("https://example.org/a")},
        {QStringLiteral("). Then "), {}},
        {QStringLiteral("http://x.io/b"), QStringLiteral("http://x.io/b")},
        {QStringLiteral(".!"), {}},
        {QStringLiteral(" next, "), {}},
        {QStringLiteral("HTTPS://Y.io"), QStringLiteral("HTTPS://Y.io")},
    };
    EXPECT_EQ(spans, expected);
    EXPECT_EQ(linkifySpans(QStringLiteral("no links")), (QList<LinkSpan>{{QStringLiteral("no links"), {}}}));
}

} // namespace
} // namespace orbvane
