// Files in and out of the app's folder views: the drop region fed synthetic
// drag events, and the drag source's items for a file, a folder and paths
// that are not there.
#include "features/widgets/file_drag_source.h"
#include "features/widgets/file_drop_target.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace orbvane {
namespace {

using test::runTask;

// Feeds drag events to a target by hand, with no real drag behind them. The callback appends one
// list for each call, so the size of drops counts the drops passed on and an entry holds one
// drop's paths.
class FileDropTargetTest : public ::testing::Test {
protected:
    FileDropTargetTest()
    {
        target.resize(200, 200);
        // Nothing is awaited, so the paths are recorded during the call itself and the tests can
        // read drops as soon as sendEvent returns.
        target.setOnDrop([this](QStringList paths) -> QCoro::Task<void> {
            drops.append(paths);
            co_return;
        });
    }

    // Enters with DATA; whether the copy action was offered.
    bool enter(QMimeData& data)
    {
        // Both actions are on offer, so a target that accepted the drag as a move would make the
        // result false.
        QDragEnterEvent event(QPoint(50, 50), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &event);
        return event.isAccepted() && event.dropAction() == Qt::CopyAction;
    }
    void drop(QMimeData& data)
    {
        QDropEvent event(QPointF(50, 50), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &event);
    }

    FileDropTarget target{new QLabel(QStringLiteral("list"))};
    QList<QStringList> drops;
};

TEST_F(FileDropTargetTest, TextAloneIsRefusedAndLightsNothing)
{
    QMimeData text;
    text.setText(QStringLiteral("just words"));
    EXPECT_FALSE(enter(text));
    EXPECT_FALSE(target.highlighted());
    // sendEvent delivers this drop though the enter was refused, so the target has to turn the
    // text down here as well.
    drop(text);
    EXPECT_TRUE(drops.isEmpty());

    // A URL is present this time, but it names no local file.
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.com/a.txt"))});
    EXPECT_FALSE(enter(web));
}

TEST_F(FileDropTargetTest, ThreeFilesAndATextGiveThreePathsInOrderOnce)
{
    QMimeData data;
    // Four URLs go in and the web one is left out; the other three keep their order, and the space
    // in "a b.png" stays a plain space.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/c.txt")), QUrl(QStringLiteral("https://x.org/")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/a b.png")), QUrl::fromLocalFile(QStringLiteral("/tmp/f"))});
    data.setText(QStringLiteral("a snippet"));
    // Connected before the enter so that it counts both changes: on at the enter, off at the drop.
    QSignalSpy lit(&target, &FileDropTarget::highlightChanged);
    EXPECT_TRUE(enter(data));
    EXPECT_TRUE(target.highlighted());
    // The target is never shown here, so isVisible() would be false in any case; isVisibleTo()
    // tells whether the highlight would show along with it.
    EXPECT_TRUE(target.findChild<QWidget*>(QStringLiteral("fileDropHighlight"))->isVisibleTo(&target));
    EXPECT_TRUE(target.findChild<QWidget*>(QStringLiteral("fileDropHighlight"))
                    ->testAttribute(Qt::WA_TransparentForMouseEvents));
    drop(data);
    EXPECT_FALSE(target.highlighted());
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops.first(), (QStringList{"/tmp/c.txt", "/tmp/a b.png", "/tmp/f"}));
    EXPECT_EQ(lit.size(), 2);
}

TEST_F(FileDropTargetTest, LeavingClearsTheHighlight)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a"))});
    EXPECT_TRUE(enter(data));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&target, &leave);
    EXPECT_FALSE(target.highlighted());
    EXPECT_TRUE(drops.isEmpty());
}

// --- drag source -------------------------------------------------------------------------

FileDragSource::PathProvider answering(std::optional<QString> path)
{
    // The path lives in the closure, not in the coroutine's own frame, so a wait added before
    // co_return would need the closure to outlive it. As it stands, the body finishes within the
    // call.
    return [path]() -> QCoro::Task<std::optional<QString>> { co_return path; };
}

TEST(FileDragSource, ItemsForAFileAFolderAndNothing)
{
    test::TempDir dir;
    const QString file = dir.write(QStringLiteral("Report.PDF"), "%PDF");
    const QString folder = dir.filePath(QStringLiteral("photos"));
    QDir().mkpath(folder);

    // The first flag tells whether the path should be a folder, the second whether dragging is
    // enabled.
    FileDragSource fileSource(answering(file), QStringLiteral("Report.PDF"), new QLabel, false, true);
    const auto fileItem = runTask(fileSource.prepare());
    ASSERT_TRUE(fileItem);
    EXPECT_EQ(fileItem->actions, Qt::CopyAction | Qt::MoveAction);
    EXPECT_EQ(fileItem->urls, QList<QUrl>{QUrl::fromLocalFile(file)});
    const auto data = fileItem->mimeData();
    // The file's own type comes after the URI list and is found although the extension is in
    // capitals.
    EXPECT_EQ(data->formats(), (QStringList{"text/uri-list", "application/pdf"}));
    EXPECT_EQ(data->data(QStringLiteral("application/pdf")), "%PDF");

    FileDragSource folderSource(answering(folder), QStringLiteral("photos"), new QLabel, true, true);
    const auto folderItem = runTask(folderSource.prepare());
    ASSERT_TRUE(folderItem);
    // A folder may only be copied, where the file above may also be moved, and it offers its URL
    // without any content.
    EXPECT_EQ(folderItem->actions, Qt::DropActions(Qt::CopyAction));
    EXPECT_EQ(folderItem->mimeData()->formats(), QStringList{"text/uri-list"});

    // A folder dragged as a file, a vanished path, an empty answer: no drag.
    EXPECT_FALSE(runTask(FileDragSource(answering(folder), QStringLiteral("x"), new QLabel, false, true).prepare()));
    // The temporary source lives until the whole expression ends, so it is still there while
    // runTask drives prepare().
    EXPECT_FALSE(runTask(
        FileDragSource(answering(dir.filePath(QStringLiteral("gone"))), QStringLiteral("g"), new QLabel, false, true)
            .prepare()));
    EXPECT_FALSE(
        runTask(FileDragSource(answering(std::nullopt), QStringLiteral("n"), new QLabel, false, true).prepare()));
}

TEST(FileDragSource, ADisabledSourceLeavesTheChildsPressesAlone)
{
    auto* button = new QPushButton(QStringLiteral("row"));
    FileDragSource source(answering(std::nullopt), QStringLiteral("row"), button, false, false);
    source.resize(100, 40);
    source.show();
    QSignalSpy clicked(button, &QPushButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    // One click means that both press and release reached the button.
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_EQ(source.child(), button);
}

} // namespace
} // namespace orbvane
