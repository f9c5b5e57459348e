/*
 * Checks how photos move from the camera's temporary files into the notes folder under numbered
 * names. saveAll copies a given batch and deletes each original it has copied. shoot first asks
 * the camera for the paths and lets only one capture run at a time. The camera is a callback that
 * the tests supply, so an empty result or a failure needs no device.
 */
#include "core/capture/capture_names.h"
#include "core/capture/photo_capture.h"
#include "core/concurrency/executors.h"
#include "core/util/clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdexcept>

namespace orbvane {
namespace {

// The name that the fixture's clock gives; saved files add "_01", "_02" and so on.
const QString kStamp = QStringLiteral("2026-03-07_09-05-03");

class PhotoCaptureTest : public ::testing::Test {
protected:
    ManualClock clock{QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3)).toMSecsSinceEpoch()};
    Executors executors{Executors::Options{.cpuThreads = 1, .ioThreads = 2}};
    test::TempDir temp;
    test::TempDir root;
    QStringList camera;
    // Declared after the clock and the executors it is given, because members are built in this
    // order and destroyed in reverse. The callback reads camera when it is called, so a test may
    // set that later.
    PhotoCapture photos{[this]() -> QCoro::Task<QStringList> { co_return QStringList(camera); }, clock, executors};

    // Each file holds its own index as its content, so a test can tell which shot ended up under
    // which name.
    QStringList shots(int count, const QString& ext = QStringLiteral("jpg"))
    {
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths.append(temp.write(QStringLiteral("shot%1.%2").arg(i).arg(ext), QByteArray::number(i)));
        return paths;
    }
    QString notes() const { return notesFolderOf(root.path()); }
    QStringList notesListing() const { return QDir(notes()).entryList(QDir::Files, QDir::Name); }
};

TEST_F(PhotoCaptureTest, ABatchSkipsNamesAlreadyTakenAndDeletesWhatItCopied)
{
    root.write(QStringLiteral("#notes/") + kStamp + QStringLiteral("_01.jpg"), "earlier");
    const QStringList paths = shots(3);
    const QStringList saved = test::runTask(photos.saveAll(paths, root.path()));
    EXPECT_EQ(saved.size(), 3);
    EXPECT_EQ(notesListing(),
              (QStringList{kStamp + "_01.jpg", kStamp + "_02.jpg", kStamp + "_03.jpg", kStamp + "_04.jpg"}));
    EXPECT_EQ(root.read(QStringLiteral("#notes/") + kStamp + QStringLiteral("_01.jpg")), "earlier");
    // With _01 taken, shots 0, 1 and 2 go to _02, _03 and _04, so the last name holds "2".
    EXPECT_EQ(root.read(QStringLiteral("#notes/") + kStamp + QStringLiteral("_04.jpg")), "2");
    for (const QString& path : paths)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
}

TEST_F(PhotoCaptureTest, ManyPhotosGoOnPastNinetyNineAndAVideoKeepsItsExtension)
{
    QStringList paths = shots(119);
    paths.append(temp.write(QStringLiteral("clip.mp4"), "video"));
    const QStringList saved = test::runTask(photos.saveAll(paths, root.path()));
    ASSERT_EQ(saved.size(), 120);
    // Numbers have at least two digits and simply grow longer: index 98 is _99 and index 99 is
    // _100.
    EXPECT_EQ(QFileInfo(saved[98]).fileName(), kStamp + "_99.jpg");
    EXPECT_EQ(QFileInfo(saved[99]).fileName(), kStamp + "_100.jpg");
    EXPECT_EQ(QFileInfo(saved[119]).fileName(), kStamp + "_120.mp4");
    EXPECT_EQ(root.read(QStringLiteral("#notes/") + kStamp + QStringLiteral("_120.mp4")), "video");
}

TEST_F(PhotoCaptureTest, NothingToSaveCreatesNoFolder)
{
    camera = {};
    EXPECT_EQ(test::runTask(photos.shoot(root.path())), 0);
    EXPECT_FALSE(QFileInfo::exists(notes()));
    const QStringList paths = shots(1);
    EXPECT_TRUE(test::runTask(photos.saveAll(paths, QString())).isEmpty());
    // Without a root nothing is copied, so the original has to stay.
    EXPECT_TRUE(QFileInfo::exists(paths.first()));
}

TEST_F(PhotoCaptureTest, AFileThatCannotBeCopiedStaysAndTheOthersAreSaved)
{
    QStringList paths = shots(2);
    // The missing file stands in the middle, to show that the shot after it is still saved.
    paths.insert(1, temp.filePath(QStringLiteral("vanished.jpg")));
    const QStringList saved = test::runTask(photos.saveAll(paths, root.path()));
    EXPECT_EQ(saved.size(), 2);
    // A folder where #notes should be: nothing is saved and nothing deleted.
    test::TempDir blocked;
    blocked.write(QStringLiteral("#notes"), "a file, not a folder");
    const QStringList more = shots(1);
    EXPECT_TRUE(test::runTask(photos.saveAll(more, blocked.path())).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(more.first()));
}

TEST(PhotoCaptureBusy, OneCaptureAtATimeAndAFailingCameraClearsTheFlag)
{
    ManualClock clock(0);
    Executors executors{Executors::Options{.cpuThreads = 1, .ioThreads = 1}};
    int opened = 0;
    bool fail = false;
    QStringList seenBusy;
    // The callback needs the object that it is itself passed to, so the pointer is filled in after
    // construction. That is early enough, as the camera opens only on shoot.
    PhotoCapture* self = nullptr;
    PhotoCapture photos(
        [&]() -> QCoro::Task<QStringList> {
            ++opened;
            // A second shoot while this page is open answers 0 at once.
            QCoro::Task<int> second = self->shoot(QStringLiteral("/nonexistent"));
            seenBusy.append(QString::number(co_await second));
            if (fail)
                throw std::runtime_error("camera failed");
            co_return QStringList{};
        },
        clock, executors);
    self = &photos;
    EXPECT_EQ(test::runTask(photos.shoot(QStringLiteral("/nonexistent"))), 0);
    // The inner shoot did not open the camera again. Without the busy check the callback would
    // call itself without end.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(seenBusy, QStringList{QStringLiteral("0")});
    fail = true;
    EXPECT_THROW(test::runTask(photos.shoot(QStringLiteral("/nonexistent"))), std::runtime_error);
    // A flag left set by the exception would make each later shoot answer 0.
    EXPECT_FALSE(photos.busy());
}

} // namespace
} // namespace orbvane
