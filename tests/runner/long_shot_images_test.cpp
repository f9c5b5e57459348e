#include "runner/overlays/capture_files.h"
#include "runner/overlays/long_shot_images.h"
#include "runner/overlays/overlay_target_reader.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace orbvane;
using orbvane::test::TempDir;

namespace {

// A page of distinct rows: row y of the page has grey level (y * 37) % 251
// and a dark mark whose width depends on y, so every band is unique.
QImage page(int height, int width = 120)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const int level = (y * 37) % 251;
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, x < (y % 50) ? qRgb(10, 10, 10) : qRgb(level, level, 255 - level));
    }
    return image;
}

// What a screen of `rows` shows when the page is scrolled down by `by`.
QImage screenAt(const QImage& whole, int by, int rows)
{
    return whole.copy(0, by, whole.width(), rows);
}

LongShotImages::Signature rowsOf(std::initializer_list<qint64> values)
{
    return {values};
}

} // namespace

TEST(LongShotImages, RowSignaturesSampleAboutSixtyFourPixelsOfEachRow)
{
    QImage narrow(3, 2, QImage::Format_RGB32);
    narrow.fill(qRgb(1, 2, 3));
    EXPECT_EQ(LongShotImages::rowSignatures(narrow), rowsOf({18, 18}));

    // 130 px wide: step 2, so columns 0, 2 … 128 (65 of them).
    QImage wide(130, 1, QImage::Format_RGB32);
    wide.fill(qRgb(0, 0, 0));
    for (int x = 0; x < 130; x += 2)
        wide.setPixel(x, 0, qRgb(1, 1, 1));
    EXPECT_EQ(LongShotImages::rowSignatures(wide), rowsOf({65 * 3}));
    EXPECT_TRUE(LongShotImages::rowSignatures(QImage()).empty());
}

TEST(LongShotImages, SameScreenAllowsLessThanFortyPerRow)
{
    EXPECT_TRUE(LongShotImages::sameScreen(rowsOf({100, 200}), rowsOf({100, 200})));
    EXPECT_TRUE(LongShotImages::sameScreen(rowsOf({100, 200}), rowsOf({179, 200})));
    EXPECT_FALSE(LongShotImages::sameScreen(rowsOf({100, 200}), rowsOf({180, 200})));
    EXPECT_FALSE(LongShotImages::sameScreen(rowsOf({100}), rowsOf({100, 200})));
    EXPECT_FALSE(LongShotImages::sameScreen({}, {}));
}

TEST(LongShotImages, NewContentStartsBelowTheMatchedBand)
{
    const QImage whole = page(2000);
    struct Case {
        const char* name;
        int rows;
        int scrolled;
        int expected;
    };
    const Case cases[] = {
        // 240 rows and more: a band of 80; the band (rows 320..399 of the
        // page) sits at 320 - 200 = 120 in the new screen, new rows from 200.
        {"a tall screen scrolled 200", 400, 200, 200},
        {"a tall screen scrolled 1", 400, 1, 399},
        // Below 240 rows the band is a third: 30 rows of 90.
        {"a short screen", 90, 40, 50},
        {"exactly 24 rows: a band of 8", 24, 10, 14},
        {"scrolled past the band: no match", 400, 390, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto previous = LongShotImages::rowSignatures(screenAt(whole, 0, c.rows));
        const auto current = LongShotImages::rowSignatures(screenAt(whole, c.scrolled, c.rows));
        EXPECT_EQ(LongShotImages::newContentStart(previous, current), c.expected);
    }
    // Fewer than 24 rows, or a current grab shorter than the band: none.
    const auto tiny = LongShotImages::rowSignatures(screenAt(whole, 0, 23));
    EXPECT_EQ(LongShotImages::newContentStart(tiny, tiny), -1);
    const auto tall = LongShotImages::rowSignatures(screenAt(whole, 0, 400));
    EXPECT_EQ(LongShotImages::newContentStart(tall, rowsOf({1, 2, 3})), -1);
}

TEST(LongShotImages, TheMatchThresholdIsSixtyPerBandRowAndTheFirstBestOffsetWins)
{
    // previous: 30 rows; the band is its last 10 (all 1000).
    LongShotImages::Signature previous(30, 0);
    std::fill(previous.begin() + 20, previous.end(), 1000);
    LongShotImages::Signature current(40, 5000);
    std::fill(current.begin() + 5, current.begin() + 15, 1060); // 60 per row off: matches
    EXPECT_EQ(LongShotImages::newContentStart(previous, current), 15);
    std::fill(current.begin() + 5, current.begin() + 15, 1061); // 61: no match
    EXPECT_EQ(LongShotImages::newContentStart(previous, current), -1);
    // Two equal matches: the first one.
    LongShotImages::Signature twice(40, 5000);
    std::fill(twice.begin() + 2, twice.begin() + 12, 1000);
    std::fill(twice.begin() + 20, twice.begin() + 30, 1000);
    EXPECT_EQ(LongShotImages::newContentStart(previous, twice), 12);
}

TEST(LongShotImages, CropAndStitchKeepTheRowsInOrder)
{
    const QImage whole = page(300);
    const QImage top = whole.copy(0, 0, 120, 100);
    const QImage cropped = LongShotImages::crop(whole.copy(0, 60, 120, 100), 40); // rows 100..159
    ASSERT_EQ(cropped.height(), 60);
    EXPECT_TRUE(LongShotImages::crop(top, 100).isNull());
    EXPECT_TRUE(LongShotImages::crop(QImage(), 0).isNull());

    const QImage stitched = LongShotImages::stitch({top, QImage(), cropped});
    ASSERT_EQ(stitched.size(), QSize(120, 160));
    EXPECT_EQ(stitched.convertToFormat(QImage::Format_RGB32), whole.copy(0, 0, 120, 160));
    EXPECT_TRUE(LongShotImages::stitch({}).isNull());
}

TEST(CaptureFiles, NamesTakenInOneSecondGetNumbersAndNothingIsLeftHalfWritten)
{
    TempDir dir;
    const QDateTime at(QDate(2026, 12, 17), QTime(9, 5, 7));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        const auto written = CaptureFiles::saveJpeg(image, dir.path(), at);
        ASSERT_TRUE(written.has_value());
        names.append(QFileInfo(*written).fileName());
    }
    EXPECT_EQ(names,
              (QStringList{"2026-12-17_09-05-07.jpg", "2026-12-17_09-05-07 (2).jpg", "2026-12-17_09-05-07 (3).jpg"}));
    const QDir notes(dir.filePath("#notes"));
    EXPECT_EQ(notes.entryList(QDir::Files).size(), 3);
    QImageReader reader(notes.filePath(names[0]));
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(64, 48));

    // No image, or a folder that cannot be made: nothing, and no ".part".
    EXPECT_FALSE(CaptureFiles::saveJpeg(QImage(), dir.path(), at).has_value());
    dir.write("blocked", "a file where the folder would be");
    EXPECT_FALSE(CaptureFiles::saveJpeg(image, dir.filePath("blocked"), at).has_value());
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.part"}, QDir::Files, QDir::NoSort).isEmpty());
    EXPECT_TRUE(notes.entryList({"*.part"}, QDir::Files).isEmpty());
}

TEST(CaptureFiles, OnlyAbsoluteFoldersWithoutDotDotAreCaptureTargets)
{
    const struct {
        const char* path;
        bool safe;
    } cases[] = {
        {"/home/u/Slot", true}, {"/home/u/Slot/", true}, {"/home/u/..hidden", true}, {"", false},
        {"Slot", false},        {"./Slot", false},       {"/home/u/../etc", false},  {"/home/u/Slot/..", false},
        {"../Slot", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(OverlayTargetReader::isSafeFolder(QString::fromUtf8(c.path)), c.safe);
    }
}
