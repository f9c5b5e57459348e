// An application's icon from the runner: decoded when it is a Base64 image,
// the placeholder (a null image) otherwise, and an answer for a package the
// loader no longer follows dropped.
#include "core/app/core_graph.h"
#include "core/vpn/vpn_platform_channel.h"
#include "features/container/app_container.h"
#include "features/routing/app_icon_loader.h"
#include "tests/support/fake_runner.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeRunnerAnswer;
using test::runTask;

// A small PNG of one colour, as the runner would send it.
QString pngBase64(const QColor& color)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

class AppIconLoaderTest : public ::testing::Test {
protected:
    test::AppContainerFixture app;
    test::FakeRunner runner{app.messenger.platformEnd()};
    AppIconLoader loader{app.container().graph().vpnChannel()};
};

TEST_F(AppIconLoaderTest, ABase64AnswerShowsAndAnythingElseLeavesThePlaceholder)
{
    struct Case {
        const char* what;
        FakeRunnerAnswer answer;
        bool image;
    };
    const QList<Case> cases{
        {"an image", FakeRunnerAnswer::reply(pngBase64(Qt::red)), true},
        {"null (this desktop's runner)", FakeRunnerAnswer::reply(QVariant()), false},
        {"empty", FakeRunnerAnswer::reply(QString()), false},
        {"not Base64", FakeRunnerAnswer::reply(QStringLiteral("%%not an image%%")), false},
        {"Base64 of no image", FakeRunnerAnswer::reply(QString::fromLatin1(QByteArray("plain words").toBase64())),
         false},
        {"a failure", FakeRunnerAnswer::error("no_icon"), false},
        {"no handler", FakeRunnerAnswer::missing(), false},
    };
    int package = 0;
    for (const Case& c : cases) {
        runner.script("getAppIcon", c.answer);
        runTask(loader.setPackageName(QStringLiteral("app%1").arg(++package)));
        EXPECT_EQ(!loader.image().isNull(), c.image) << c.what;
    }
    EXPECT_EQ(runner.callsOf("getAppIcon").last().arguments.toMap().value("packageName"), "app7");
}

TEST_F(AppIconLoaderTest, AnAnswerForAPackageNoLongerShownIsDropped)
{
    // The first package's icon comes after the second one's.
    FakeRunnerAnswer late = FakeRunnerAnswer::reply(pngBase64(Qt::red));
    late.delay = std::chrono::milliseconds(300);
    runner.script("getAppIcon", QList<FakeRunnerAnswer>{late, FakeRunnerAnswer::reply(pngBase64(Qt::blue))});
    QCoro::Task<void> zeal = loader.setPackageName("zeal");
    QCoro::Task<void> anki = loader.setPackageName("anki");
    runTask(std::move(anki));
    ASSERT_FALSE(loader.image().isNull());
    EXPECT_EQ(loader.image().pixelColor(0, 0), QColor(Qt::blue));
    runTask(std::move(zeal));
    EXPECT_EQ(loader.image().pixelColor(0, 0), QColor(Qt::blue));

    // Following another package drops the shown icon at once.
    runner.script("getAppIcon", FakeRunnerAnswer::reply(QVariant()));
    QCoro::Task<void> gimp = loader.setPackageName("gimp");
    EXPECT_TRUE(loader.image().isNull());
    runTask(std::move(gimp));
    EXPECT_TRUE(loader.image().isNull());
}

} // namespace
} // namespace orbvane
