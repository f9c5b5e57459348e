// Reading QR codes: the decoder on generated and blank pictures, the
// detection handler's one result, and the scan model over still frames.
#include "core/app/core_services.h"
#include "core/concurrency/executors.h"
#include "features/servers/qr_code_reader.h"
#include "features/servers/qr_detection_handler.h"
#include "features/servers/qr_scan_model.h"
#include "features/servers/still_frame_source.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/features/servers/qr_test_image.h"
#include "tests/support/qt_printers.h"

#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using Texts = QList<std::optional<QString>>;

// --- decoding -------------------------------------------------------------------------

TEST(QrCodeReader, ReadsAGeneratedCodeAndNothingFromABlankPicture)
{
    // The result is a list of optional texts; one code in the picture must give exactly one entry,
    // equal to the whole link.
    const QString link = QStringLiteral("vless://x@h:1#Q");
    EXPECT_EQ(QrCodeReader::read(test::qrTestImage(link.toUtf8())), Texts{link});
    // Non-ASCII text is encoded as UTF-8 bytes and has to come back as the same string, so the
    // decoder must read the payload as UTF-8.
    const QString cyrillic = QStringLiteral("ss://YWVz@сервер.example:8388#Мой");
    EXPECT_EQ(QrCodeReader::read(test::qrTestImage(cyrillic.toUtf8())), Texts{cyrillic});

    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_TRUE(QrCodeReader::read(blank).isEmpty());
    // A default-constructed QImage is null and has no pixels; it must give an empty list, just as
    // the blank picture does.
    EXPECT_TRUE(QrCodeReader::read(QImage()).isEmpty());
}

// --- detections -------------------------------------------------------------------------

TEST(QrDetectionHandler, FirstNonEmptyTextOnce)
{
    QrDetectionHandler handler;
    // Neither an empty nor an absent text counts as a result, so the handler stays open for the
    // next batch.
    EXPECT_EQ(handler.onDetect({QString(""), std::nullopt}), std::nullopt);
    EXPECT_FALSE(handler.isDone());
    // List order decides: "a" is returned and "b" from the same batch is dropped.
    EXPECT_EQ(handler.onDetect({QString("a"), QString("b")}), "a");
    EXPECT_TRUE(handler.isDone());
    EXPECT_EQ(handler.onDetect({QString("c")}), std::nullopt);
}

class QrScanModelTest : public ::testing::Test {
protected:
    Executors executors{Executors::Options{1, 1}};
    AppLocalizations en = lookupAppLocalizations(LocaleTag::parse(u"en"));
    // Borrowed from the model that owns the source, so it is valid only while the model last
    // returned by model() is alive.
    StillFrameSource* source = nullptr;

    std::unique_ptr<QrScanModel> model(QList<QImage> frames)
    {
        // The raw pointer has to be taken before the move, which leaves still empty.
        auto still = std::make_unique<StillFrameSource>(std::move(frames));
        source = still.get();
        return std::make_unique<QrScanModel>(std::move(still), executors, en);
    }
};

TEST_F(QrScanModelTest, ClosesOnceWithTheFirstTextAndReleasesTheSource)
{
    auto scan = model({});
    int results = 0;
    // The changed signal carries no result itself, so the slot looks into the state; seen lives in
    // the mutable lambda between calls and counts only the first notification that finds a result.
    QObject::connect(scan.get(), &NotifierBase::changed, [&, seen = false]() mutable {
        if (scan->state().result && !seen) {
            seen = true;
            ++results;
        }
    });
    scan->start();
    EXPECT_TRUE(source->isStarted());
    scan->detect({QString(""), std::nullopt});
    EXPECT_FALSE(scan->state().result);
    scan->detect({QString("a"), QString("b")});
    scan->detect({QString("c")});
    EXPECT_EQ(scan->state().result, "a");
    EXPECT_EQ(results, 1);
    EXPECT_FALSE(source->isStarted());
}

TEST_F(QrScanModelTest, DecodesFramesOffTheLoop)
{
    QImage blank(120, 120, QImage::Format_RGB32);
    blank.fill(Qt::white);
    auto scan = model({blank});
    scan->start();
    // Frames that arrive while one is decoded are dropped: offer the code
    // until one is taken.
    const QImage code = test::qrTestImage("trojan://p@h:443#T");
    // qWaitFor processes events between calls of the predicate, which lets a decoded text reach
    // the model's state; the ASSERT stops the test if none arrives within 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            source->deliver(code);
            return scan->state().result.has_value();
        },
        20000));
    EXPECT_EQ(scan->state().result, "trojan://p@h:443#T");
    EXPECT_FALSE(source->isStarted());
}

TEST_F(QrScanModelTest, UnusableCameraShowsItsCode)
{
    // A null picture as the only frame makes the source fail, and the failure must end up as
    // readable text in the state with both camera buttons hidden.
    auto scan = model({QImage()});
    scan->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scan->state().error.isEmpty(); }, 20000));
    EXPECT_EQ(scan->state().error, "Camera unavailable: cameraError");
    EXPECT_FALSE(scan->state().torchShown);
    EXPECT_FALSE(scan->state().switchShown);
}

} // namespace
} // namespace orbvane
