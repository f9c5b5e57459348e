/*
 * Runs the folder's capture actions against real temporary folders, with scripted pages and a
 * recording platform in place of the user. An action asks its page or the picker for input, writes
 * or moves the result into the folder that currentDir names, then reports through the reload and
 * snack callbacks, which the fixture collects in lists. The tests compare the files on disk with
 * those lists, because what stays silent matters as much as what is announced. Each action is run
 * to its end before anything is checked.
 */
#include "core/concurrency/executors.h"
#include "core/util/clock.h"
#include "features/capture/capture_pages.h"
#include "features/capture/folder_capture_actions.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/recording_platform.h"
#include "tests/support/temp_dir.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// The pages answer from a script; nothing is shown. Copies are returned:
// g++ 12 moves a member named by co_return.
class ScriptedPages : public CapturePages {
public:
    // The answers stay in place after a call, so running an action twice gives it the same input
    // twice. The tests use this to provoke name clashes.
    QStringList photos;
    std::optional<QString> voice;
    std::optional<TextNote> note;
    std::optional<QString> url;

    QCoro::Task<QStringList> capturePhotosWithCamera() override { co_return QStringList(photos); }
    QCoro::Task<std::optional<QString>> recordVoiceToTemp() override { co_return std::optional<QString>(voice); }
    QCoro::Task<std::optional<TextNote>> composeTextNote() override { co_return std::optional<TextNote>(note); }
    QCoro::Task<std::optional<QString>> askWebUrl() override { co_return std::optional<QString>(url); }
};

// The actions are built from the members above them, so they are declared last: members are
// initialised in order of declaration and destroyed in reverse.
class FolderCaptureActionsTest : public ::testing::Test {
protected:
    ManualClock clock{QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3)).toMSecsSinceEpoch()};
    Executors executors{Executors::Options{.cpuThreads = 1, .ioThreads = 1}};
    test::RecordingPlatform platform;
    ScriptedPages pages;
    test::TempDir folder;
    test::TempDir temp;
    // Handed out through currentDir, not copied into the actions, so assigning a new path
    // redirects the actions run afterwards.
    QString dir = folder.path();
    QStringList snacks;
    QList<bool> reloads;
    FolderCaptureActions actions{
        platform,
        pages,
        executors,
        clock,
        lookupAppLocalizations(LocaleTag::parse(u"en")),
        FolderCaptureActions::Folder{.currentDir = [this] { return dir; },
                                     .reload = [this](bool syncForce) -> QCoro::Task<void> {
                                         // Keeps the flag of each reload, which shows both how
                                         // many reloads an action made and of which kind.
                                         reloads.append(syncForce);
                                         co_return;
                                     },
                                     .snack = [this](const QString& text) { snacks.append(text); },
                                     .shown = [] { return true; }}};

    // Hidden files are listed too, so a leftover dot file would break the exact comparisons below.
    // Sorting by name makes the order predictable.
    QStringList listing() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
};

TEST_F(FolderCaptureActionsTest, AddedFilesTakeFreeNamesAndAreCounted)
{
    folder.write(QStringLiteral("a.txt"), "old");
    // The third path is never written, so one pick of the three has no source to read.
    platform.pickedFiles = {temp.write(QStringLiteral("a.txt"), "new"), temp.write(QStringLiteral("b.txt"), "b"),
                            temp.filePath(QStringLiteral("vanished"))};
    test::runTask(actions.addFiles());
    // The number goes before the extension: a.txt is taken, so the new file becomes "a (2).txt"
    // and the old one keeps its name.
    EXPECT_EQ(listing(), (QStringList{"a (2).txt", "a.txt", "b.txt"}));
    EXPECT_EQ(folder.read(QStringLiteral("a (2).txt")), "new");
    // One reload serves the whole batch, not one for each file.
    EXPECT_EQ(reloads, QList<bool>{true});
    // Counts the files that arrived, two of three; the vanished one is left out without a message
    // of its own.
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Added: 2")});

    platform.pickedFiles = {temp.filePath(QStringLiteral("vanished"))};
    test::runTask(actions.addFiles());
    // When not one file could be added, the message is the failure, not a count of zero.
    EXPECT_EQ(snacks.last(), QStringLiteral("Operation failed"));
    // A cancelled picker does nothing at all.
    platform.pickedFiles = {};
    test::runTask(actions.addFiles());
    // Still the two messages from the runs before.
    EXPECT_EQ(snacks.size(), 2);
}

TEST_F(FolderCaptureActionsTest, PhotosAndVoiceAreMovedInByTheirOwnNames)
{
    folder.write(QStringLiteral("2026-03-07_09-05-03.jpg"), "earlier");
    pages.photos = {temp.write(QStringLiteral("2026-03-07_09-05-03.jpg"), "p1"),
                    temp.filePath(QStringLiteral("missing.jpg")),
                    temp.write(QStringLiteral("2026-03-07_09-05-03.mp4"), "v")};
    test::runTask(actions.takePhotos());
    // A name clashes only together with its extension: the .jpg becomes "(2)" beside the earlier
    // one, while the .mp4 with the same stem finds its name free.
    EXPECT_EQ(listing(),
              (QStringList{"2026-03-07_09-05-03 (2).jpg", "2026-03-07_09-05-03.jpg", "2026-03-07_09-05-03.mp4"}));
    // The source is gone, so the photo was moved and no copy stays behind in the temporary folder.
    EXPECT_FALSE(QFileInfo::exists(pages.photos.first()));
    // Again a single reload for the batch, but with false, where added files ask for true.
    EXPECT_EQ(reloads, QList<bool>{false});
    EXPECT_TRUE(snacks.isEmpty());

    pages.voice = temp.write(QStringLiteral("2026-03-07_09-05-03.m4a"), "aac");
    test::runTask(actions.recordVoice());
    EXPECT_EQ(folder.read(QStringLiteral("2026-03-07_09-05-03.m4a")), "aac");
    EXPECT_FALSE(QFileInfo::exists(*pages.voice));
    pages.voice = temp.filePath(QStringLiteral("gone.m4a"));
    test::runTask(actions.recordVoice());
    // Neither the missing photo nor the missing recording is announced.
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(FolderCaptureActionsTest, NotesAndShortcuts)
{
    // The name already ends in .txt and is not given a second extension. The trailing space of the
    // body must survive, unlike the spaces around a web address.
    pages.note = TextNote{QStringLiteral("report.txt"), QStringLiteral("body ")};
    test::runTask(actions.createTextNote());
    // The same note again must not overwrite the first, so it lands in "report (2).txt".
    test::runTask(actions.createTextNote());
    EXPECT_EQ(folder.read(QStringLiteral("report (2).txt")), "body ");

    pages.url = QStringLiteral("  example.org/x ");
    test::runTask(actions.createUrlLink());
    test::runTask(actions.createUrlLink());
    EXPECT_EQ(folder.read(QStringLiteral("example.org.url")), "[InternetShortcut]\r\nURL=https://example.org/x\r\n");
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("example.org (2).url"))));
    // An address of nothing but spaces is dropped without a file or a message.
    pages.url = QStringLiteral("   ");
    test::runTask(actions.createUrlLink());
    // Only a one-line http or https address with a host becomes a shortcut:
    // a line break would add keys of its own to the file.
    for (const QString& typed : {QStringLiteral("https://example.org/\r\nIconFile=\\\\host\\share\\icon.ico"),
                                 QStringLiteral("example.org/\nx"), QStringLiteral("ftp://example.org/"),
                                 QStringLiteral("file:///etc/passwd"), QStringLiteral("https://")}) {
        pages.url = typed;
        test::runTask(actions.createUrlLink());
    }
    // Two notes and two shortcuts. The blank address and the five refused ones added nothing.
    EXPECT_EQ(listing().size(), 4);
    EXPECT_TRUE(snacks.isEmpty());

    // A folder that cannot be written (a file stands in its way): the
    // generic failure, for the note and the link alike.
    dir = folder.write(QStringLiteral("not-a-folder"), "x") + QStringLiteral("/inside");
    // The note set at the start of the test is still scripted, so only the folder differs from the
    // runs that succeeded.
    test::runTask(actions.createTextNote());
    pages.url = QStringLiteral("https://example.org");
    test::runTask(actions.createUrlLink());
    // Refused input stayed silent above, but a failed write is told to the user, once for each
    // action.
    EXPECT_EQ(snacks, (QStringList{QStringLiteral("Couldn't do that"), QStringLiteral("Couldn't do that")}));
}

} // namespace
} // namespace orbvane
