/*
 * Checks a picture cache that is asked by path, size and modification time and answers at once:
 * with the picture if it is held, else with a null image while a load starts and thumbnailReady
 * tells of its end. Tests that need the result before going on run load() to its end with
 * runTask(); thumbnail() followed by isLoading() shows whether an ask started a new read. Each
 * test makes its own cache over the fixture's executors and temporary directory.
 */
#include "core/concurrency/executors.h"
#include "features/widgets/thumbnail_cache.h"
#include "tests/support/hostile_files.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

using namespace orbvane;

namespace {

// The keys carry this fixed time and not the file's own. load() still gives a picture, so a test
// can change the time alone without touching the file.
const QDateTime kMonday = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

class ThumbnailCacheTest : public testing::Test {
protected:
    // An image file NAME of SIZE in COLOR.
    QString picture(const QString& name, QSize size = QSize(320, 200), QColor color = Qt::blue)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        const QString path = _dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    static ThumbnailKey keyOf(const QString& path, int side = 40, QDateTime modified = kMonday)
    {
        return {path, QSize(side, side), modified};
    }
    // What one 40-pixel thumbnail of PATH costs the cache.
    qint64 costOfOne(const QString& path)
    {
        // A new cache with 1 MiB of room holds this thumbnail and nothing else, so bytes() is its
        // whole cost.
        ThumbnailCache probe(_executors, 1 << 20);
        test::runTask(probe.load(keyOf(path)));
        return probe.bytes();
    }

    // Members are destroyed in reverse order: the executors go before the directory is removed,
    // and a test's cache, being a local, goes before both.
    test::TempDir _dir;
    Executors _executors{{2, 2}};
};

} // namespace

// --- loading --------------------------------------------------------------

TEST_F(ThumbnailCacheTest, LoadsOffTheLoopScaledAndCroppedToTheSquare)
{
    const QString path = picture(QStringLiteral("wide.png"), QSize(1600, 400), Qt::green);
    ThumbnailCache cache(_executors);
    // The spy has to exist before the first ask, or it could miss the signal.
    QSignalSpy ready(&cache, &ThumbnailCache::thumbnailReady);
    const ThumbnailKey key = keyOf(path, 64);
    // The first ask only starts the load and returns at once.
    EXPECT_TRUE(cache.thumbnail(key).isNull());
    EXPECT_TRUE(cache.isLoading(key));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.count() == 1; }, 20000));
    EXPECT_EQ(ready.at(0).at(0).value<ThumbnailKey>(), key);
    const QImage image = cache.thumbnail(key);
    // Fitting 1600x400 inside the square would give 64x16, which fails here; filling it takes
    // 256x64 with the width cut to 64.
    EXPECT_EQ(image.size(), QSize(64, 64));
    EXPECT_EQ(image.pixelColor(32, 32), QColor(Qt::green));
    // A second ask of the same key reads nothing again.
    EXPECT_FALSE(cache.isLoading(key));
    EXPECT_EQ(ready.count(), 1);
}

TEST_F(ThumbnailCacheTest, AFileThatIsNoImageIsRememberedAndNotReadAgain)
{
    const QString path = _dir.write(QStringLiteral("notes.jpg"), "plain text, not a JPEG");
    ThumbnailCache cache(_executors);
    EXPECT_TRUE(test::runTask(cache.load(keyOf(path))).isNull());
    // The failed read leaves an entry without a picture, so a null image alone does not mean that
    // a load is under way.
    EXPECT_TRUE(cache.contains(keyOf(path)));
    EXPECT_TRUE(cache.thumbnail(keyOf(path)).isNull());
    EXPECT_FALSE(cache.isLoading(keyOf(path)));
}

// A drawing's tile is drawn only when its cost is known to be small: a few
// KB of nested <use> elements kept a worker drawing for minutes.
TEST_F(ThumbnailCacheTest, AnSvgTileIsDrawnOnlyWithinItsCost)
{
    const QString icon = _dir.write(QStringLiteral("icon.svg"), test::svgUseFanOut(2, 10));
    const QString bomb = _dir.write(QStringLiteral("bomb.svg"), test::svgUseFanOut(7, 10));
    ThumbnailCache cache(_executors);
    EXPECT_EQ(test::runTask(cache.load(keyOf(icon))).size(), QSize(40, 40));
    EXPECT_TRUE(test::runTask(cache.load(keyOf(bomb))).isNull());
}

TEST_F(ThumbnailCacheTest, AChangedModificationTimeOrSizeMisses)
{
    const QString path = picture(QStringLiteral("a.png"));
    ThumbnailCache cache(_executors);
    ASSERT_FALSE(test::runTask(cache.load(keyOf(path))).isNull());
    // A hit with the unchanged key comes first, so the misses below can only come from the field
    // that differs.
    EXPECT_FALSE(cache.thumbnail(keyOf(path)).isNull());
    const struct {
        const char* name;
        ThumbnailKey key;
    } misses[] = {
        {"a second later", keyOf(path, 40, kMonday.addSecs(1))},
        {"no time known", keyOf(path, 40, QDateTime())},
        {"another size", keyOf(path, 80)},
    };
    for (const auto& miss : misses) {
        SCOPED_TRACE(miss.name);
        EXPECT_TRUE(cache.thumbnail(miss.key).isNull());
        EXPECT_TRUE(cache.isLoading(miss.key));
    }
}

// --- the memory bound -----------------------------------------------------

TEST_F(ThumbnailCacheTest, StaysWithinItsBoundDroppingTheLeastRecentlyUsed)
{
    QStringList paths;
    for (int i = 0; i < 8; ++i)
        paths.append(picture(QStringLiteral("photo-%1.png").arg(i)));
    // The files differ only in one digit of their names, so one cost stands for all. At 6,500
    // bytes, say, the bound is 22,750: three take 19,500 and a fourth would make 26,000.
    const qint64 one = costOfOne(paths.first());
    ASSERT_GT(one, 40 * 40 * 4);
    // Room for three and a half.
    ThumbnailCache cache(_executors, one * 7 / 2);
    for (int i = 0; i < 3; ++i)
        ASSERT_FALSE(test::runTask(cache.load(keyOf(paths[i]))).isNull());
    EXPECT_EQ(cache.count(), 3);
    // The first is used again, so the second is now the oldest.
    EXPECT_FALSE(cache.thumbnail(keyOf(paths[0])).isNull());
    // By last use the order is now 1, 2, 0, so room for 3 is made by dropping 1.
    test::runTask(cache.load(keyOf(paths[3])));
    EXPECT_TRUE(cache.contains(keyOf(paths[0])));
    EXPECT_FALSE(cache.contains(keyOf(paths[1])));
    EXPECT_TRUE(cache.contains(keyOf(paths[2])));
    EXPECT_TRUE(cache.contains(keyOf(paths[3])));
    for (int i = 4; i < paths.size(); ++i) {
        test::runTask(cache.load(keyOf(paths[i])));
        EXPECT_LE(cache.bytes(), cache.maxBytes());
        EXPECT_EQ(cache.count(), 3);
        EXPECT_TRUE(cache.contains(keyOf(paths[i])));
    }
}

TEST_F(ThumbnailCacheTest, APictureLargerThanTheWholeBoundIsNotKeptNorReadAgain)
{
    const QString path = picture(QStringLiteral("big.png"));
    ThumbnailCache cache(_executors, 4096);
    // At 4 bytes a pixel this thumbnail needs 262,144 bytes against a bound of 4,096.
    const ThumbnailKey key = keyOf(path, 256);
    test::runTask(cache.load(key));
    EXPECT_LE(cache.bytes(), cache.maxBytes());
    // The order matters: thumbnail() would start a load for an unknown key, and isLoading() then
    // shows that it did not.
    EXPECT_TRUE(cache.thumbnail(key).isNull());
    EXPECT_FALSE(cache.isLoading(key));
}
