#include "features/widgets/app_icons.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSet>

using namespace orbvane;

namespace {

int opaquePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    }
    return count;
}

} // namespace

// Every name has one row, with a glyph name and a description of its own.
TEST(AppIcons, TableNamesEveryIconOnce)
{
    const auto& names = AppIcons::all();
    EXPECT_EQ(names.size(), static_cast<int>(AppIcons::Name::ArrowUpward) + 1);
    QSet<AppIcons::Name> seen(names.begin(), names.end());
    EXPECT_EQ(seen.size(), names.size());
    QSet<QString> glyphs;
    for (AppIcons::Name name : names) {
        EXPECT_FALSE(AppIcons::description(name).isEmpty());
        glyphs.insert(AppIcons::glyphName(name));
    }
    EXPECT_EQ(glyphs.size(), names.size());
}

// The font is there (set-up installs it) and every icon draws a glyph of
// its own: an empty or missing glyph, or two names on one glyph, fail.
TEST(AppIcons, EveryIconDrawsAGlyphOfItsOwn)
{
    ASSERT_TRUE(AppIcons::fontAvailable());
    QSet<QByteArray> drawings;
    for (AppIcons::Name name : AppIcons::all()) {
        const QImage image = AppIcons::pixmap(name, 48, Qt::black).toImage();
        EXPECT_GT(opaquePixels(image), 40) << AppIcons::glyphName(name).toStdString() << " is empty";
        drawings.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(drawings.size(), AppIcons::all().size());
}

// Tinted pixmaps come in the asked colour and device pixel ratio, and the
// same request is answered from the cache.
TEST(AppIcons, PixmapsAreTintedScaledAndCached)
{
    const QPixmap red = AppIcons::pixmap(AppIcons::Name::Folder, 24, QColor(200, 0, 0));
    const QImage image = red.toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 255) {
                ASSERT_EQ(QColor(image.pixel(x, y)).rgb(), QColor(200, 0, 0).rgb());
            }
        }
    }
    EXPECT_EQ(AppIcons::pixmap(AppIcons::Name::Folder, 24, QColor(200, 0, 0)).cacheKey(), red.cacheKey());
    EXPECT_NE(AppIcons::pixmap(AppIcons::Name::Folder, 24, QColor(0, 0, 200)).cacheKey(), red.cacheKey());

    const QPixmap sharp = AppIcons::pixmap(AppIcons::Name::Folder, 24, Qt::black, 2.0);
    EXPECT_EQ(sharp.size(), QSize(48, 48));
    EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2.0);
}

// The cache keeps to its bound: far more distinct requests than fit leave
// the earliest ones to be drawn again.
TEST(AppIcons, CacheKeepsToItsBound)
{
    const QPixmap first = AppIcons::pixmap(AppIcons::Name::Search, 256, QColor(1, 2, 3));
    // 256 × 256 × 4 bytes each: the bound holds 16 of them at most.
    for (int i = 0; i < 40; ++i)
        AppIcons::pixmap(AppIcons::Name::Search, 256, QColor(10, 20, i));
    EXPECT_NE(AppIcons::pixmap(AppIcons::Name::Search, 256, QColor(1, 2, 3)).cacheKey(), first.cacheKey());
}

// The scalable icon draws the same glyph, at any device pixel ratio.
TEST(AppIcons, IconDrawsAtTheAskedScale)
{
    const QIcon icon = AppIcons::icon(AppIcons::Name::Lock);
    const QPixmap pixmap = icon.pixmap(QSize(24, 24), 2.0);
    EXPECT_EQ(pixmap.size(), QSize(48, 48));
    EXPECT_GT(opaquePixels(pixmap.toImage()), 80);
}
