#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devtool_runner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

using orbvane::test::runDevtool;
using orbvane::test::TempDir;

TEST(DevtoolDeeplink, PrintsTheLocationOfAKnownLinkAndNothingForOthers)
{
    struct Case {
        const char* link;
        const char* out;
    };
    for (const Case& c : {
             Case{"orbvane://confirm-email?token=a b", "/confirm-login?token=a%20b\n"},
             Case{"orbvane://reset?token=x%2Fy", "/reset-password?token=x%2Fy\n"},
             Case{"https://halvora.example/confirm-contact", "/confirm-contact?token=\n"},
             Case{"orbvane://settings", ""},
         }) {
        SCOPED_TRACE(c.link);
        const auto result = runDevtool({"deeplink", QString::fromUtf8(c.link)});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, QString::fromUtf8(c.out));
    }
    EXPECT_EQ(runDevtool({"deeplink"}).exitCode, 2);
}

namespace {

double meanLightness(const QImage& image)
{
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); y += 8) {
        for (int x = 0; x < image.width(); x += 8) {
            sum += image.pixelColor(x, y).lightnessF();
            ++count;
        }
    }
    return sum / count;
}

} // namespace

TEST(DevtoolUi, WritesTheFrameOfARouteAtTheSizeAsked)
{
    TempDir dir;
    const QString light = dir.filePath(QStringLiteral("light.png"));
    const QString dark = dir.filePath(QStringLiteral("dark.png"));
    auto result =
        runDevtool({"ui", "screenshot", "--route", "/", "--width", "1200", "--height", "800", "--out", light});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "");
    result = runDevtool({"ui", "screenshot", "--route", "/servers/edit/x", "--width", "400", "--height", "700",
                         "--dark", "--lang", "ar", "--out", dark});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();

    const QImage lightImage(light);
    const QImage darkImage(dark);
    EXPECT_EQ(lightImage.size(), QSize(1200, 800));
    EXPECT_EQ(darkImage.size(), QSize(400, 700));
    EXPECT_GT(meanLightness(lightImage), 0.7);
    EXPECT_LT(meanLightness(darkImage), 0.3);
}

TEST(DevtoolUi, RefusesARouteWithoutAPageAndIncompleteOptions)
{
    TempDir dir;
    const QString out = dir.filePath(QStringLiteral("x.png"));
    for (const QStringList& args :
         {QStringList{"ui", "screenshot", "--route", "/nowhere", "--width", "400", "--height", "700", "--out", out},
          QStringList{"ui", "screenshot", "--route", "/", "--width", "0", "--height", "700", "--out", out},
          QStringList{"ui", "screenshot", "--route", "/", "--width", "400", "--out", out}, QStringList{"ui", "shot"}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        EXPECT_EQ(runDevtool(args).exitCode, 2);
    }
    EXPECT_FALSE(QFile::exists(out));
}
