// The file manager's logic, headless: listing and its notes, the watch and
// the poll on a manual clock, navigation, menus, operations and the
// selection gestures over tile rectangles the test lays out.
#include "features/filebrowser/folder_browser_model.h"

#include "core/app/core_services.h"
#include "core/capture/capture_names.h"
#include "core/diagnostics/error_reporter.h"
#include "core/files/folder_names.h"
#include "core/fileserver/file_server_controller.h"
#include "core/i18n/locale_tag.h"
#include "core/vpn/flag_notifier.h"
#include "features/container/app_container.h"
#include "features/filebrowser/file_manager_state.h"
#include "features/filebrowser/folder_browser_screen.h"
#include "features/shell/reset_tick_notifier.h"
#include "features/widgets/browser_item_rects.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/doubles/recording_folder_browser_questions.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <deque>

#include <unistd.h>

namespace orbvane {
namespace {

using test::runTask;

// Exercises a folder browser model against real files in a temporary folder and checks both its
// published state and what is left on disk. A test writes its files, opens a model through the app
// container fixture, then drives it by row index, selection or pointer position. Work handed back
// as a task is finished with runTask, while reloads the model starts by itself are awaited with
// qWaitFor, for at most this long. Questions take their replies from dialogs.answers in order, and
// what the model says gathers in dialogs.snacks and dialogs.infos. The gesture and paste fixtures
// build on the same base and keep one opened model for the whole test.
constexpr int kWaitMs = 10000;

// Keeps the order of the rows, so one comparison checks the sorting and also fixes which index the
// row commands of a test will hit.
QStringList namesOf(const FolderBrowserView& view)
{
    QStringList names;
    for (const FolderBrowserRow& row : view.rows)
        names.append(row.name);
    return names;
}

// Turns commands into their words, so an expected menu reads as a list and a wrong order fails as
// well as a wrong item.
QStringList commandsOf(const QList<FolderMenuItem>& items)
{
    QStringList words;
    for (const FolderMenuItem& item : items)
        words.append(FolderBrowserModel::commandWord(item.command));
    return words;
}

class FolderBrowserModelTest : public ::testing::Test {
protected:
    // The root has to exist and be set on the file server before any model is opened.
    // FolderBrowserPasteTest opens one in its own constructor, which works because this base
    // constructor has already run. The log goes to a separate temporary folder, so its file can't
    // turn up in a listing.
    FolderBrowserModelTest()
    {
        QDir().mkpath(root());
        runTask(fixture.services().activeFileServerCtrl().setRoot(root()));
        fixture.reporter.setLogFolder(logs.path());
    }

    // The shared root is a subfolder of dir, not dir itself, which leaves room beside it for files
    // that lie outside the root, such as "elsewhere/a.txt" or "precious/keep.txt".
    QString root() const { return dir.filePath(QStringLiteral("root")); }
    QString at(const QString& relative) const { return root() + u'/' + relative; }

    // Runs init to its end, so the root's first listing is already in state() when this returns.
    // Files written later need a reload, the watch or the poll before they have a row. A second
    // call gives another model over the same fixture, which is how stored settings are checked.
    std::unique_ptr<FolderBrowserModel> open()
    {
        auto model = std::make_unique<FolderBrowserModel>(folderBrowserModelDeps(fixture.container()), texts, dialogs);
        runTask(model->init());
        return model;
    }

    // The listing laid out as a column of 100 × 50 tiles from (0, 0).
    static BrowserItemRects column(const FolderBrowserModel& model)
    {
        // The keys are row indexes. Row 1 covers x 0 to 99 and y 50 to 99, so the point (10, 60)
        // is on it, while x = 100 is already outside the column.
        QMap<int, QRect> rects;
        for (int i = 0; i < model.entries().size(); ++i)
            rects.insert(i, QRect(0, i * 50, 100, 50));
        return BrowserItemRects(rects);
    }

    // Waits for the reporter to go idle before reading, since a note still on its way to the file
    // would otherwise be missed.
    QString log()
    {
        runTask(fixture.reporter.idle());
        QFile file(QDir(logs.path()).filePath(QStringLiteral("ui-errors.log")));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    // Members are destroyed in reverse order, so the folders outlive the fixture that works in
    // them. A model held by a test body or a derived fixture goes before all of these, and so
    // never outlives the texts and dialogs it was given.
    test::TempDir dir;
    test::TempDir logs;
    test::AppContainerFixture fixture;
    AppLocalizations texts = lookupAppLocalizations(LocaleTag(QStringLiteral("en")));
    test::RecordingFolderBrowserQuestions dialogs;
};

// --- listing ---------------------------------------------------------------------------

TEST_F(FolderBrowserModelTest, ListsTheRootSortedWithItsBlocks)
{
    // One entry for each sorting rule: folders come before files, yet the trash folder comes after
    // both, and the dot file has no row until hidden files are shown.
    dir.write(QStringLiteral("root/b.txt"), "b");
    for (const char* name : {"Корзина", "A", "c"})
        QDir().mkpath(at(QString::fromUtf8(name)));
    dir.write(QStringLiteral("root/.hidden"), "h");
    auto model = open();
    const FolderBrowserView& view = model->state();
    EXPECT_EQ(namesOf(view), (QStringList{"A", "c", "b.txt", "Корзина"}));
    EXPECT_TRUE(view.atRoot);
    EXPECT_EQ(view.title, QStringLiteral("My folder"));
    EXPECT_EQ(view.sections, (QStringList{"remote-access", "share-links"}));
    EXPECT_TRUE(view.rows.last().trashIcon);

    // Nobody calls reload here: the model has to notice the setting and list again by itself,
    // which takes a while. Five rows are the four from before and .hidden.
    fixture.container().fileManager().showHiddenFiles().set(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->state().rows.size() == 5; }, kWaitMs));
}

// The two kinds of reload treat a selection differently. The silent one drops paths that are gone
// but stays in selection mode, even with nothing left selected. The plain one ends selection mode
// although b.txt is still there.
TEST_F(FolderBrowserModelTest, SilentReloadPrunesTheSelectionButKeepsSelectionMode)
{
    const QString file = dir.write(QStringLiteral("root/a.txt"), "a");
    auto model = open();
    model->select({file});
    QFile::remove(file);
    runTask(model->reload(true));
    EXPECT_TRUE(model->state().selected.isEmpty());
    EXPECT_TRUE(model->state().selectionMode);

    dir.write(QStringLiteral("root/b.txt"), "b");
    runTask(model->reload());
    model->select({at(QStringLiteral("b.txt"))});
    runTask(model->reload());
    EXPECT_FALSE(model->state().selectionMode);
}

TEST_F(FolderBrowserModelTest, NotesAListingThatEmptiedAndAMissingFolder)
{
    for (const char* name : {"x", "y", "z"})
        dir.write(QStringLiteral("root/sub/") + QString::fromUtf8(name), "1");
    auto model = open();
    model->openDir(at(QStringLiteral("sub")));
    // The model must have seen the three entries first, because the note about an emptied folder
    // compares the new listing with the previous one and quotes its count.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->state().rows.size() == 3; }, kWaitMs));
    for (const char* name : {"x", "y", "z"})
        QFile::remove(at(QStringLiteral("sub/") + QString::fromUtf8(name)));
    // Each state gets its own reload: this one finds the folder present but empty, the next finds
    // it gone. Removing the folder straight away would skip the first note.
    runTask(model->reload());
    QDir(at(QStringLiteral("sub"))).removeRecursively();
    runTask(model->reload());
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("Папка прочиталась ПУСТОЙ, а секунду назад в ней было 3 записей: ") +
                              at(QStringLiteral("sub"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Папка недоступна при перечитывании: ") + at(QStringLiteral("sub"))));
    EXPECT_TRUE(text.contains(QStringLiteral("FolderBrowserScreen._reload")));
}

TEST_F(FolderBrowserModelTest, OnlyTheNewestOfOverlappingReloadsIsShown)
{
    dir.write(QStringLiteral("root/one/a"), "a");
    dir.write(QStringLiteral("root/two/b"), "b");
    auto model = open();
    // Neither openDir is awaited, so listings of "one" and "two" may still be under way when the
    // third reload begins.
    model->openDir(at(QStringLiteral("one")));
    model->openDir(at(QStringLiteral("two")));
    auto last = model->reload();
    runTask(std::move(last));
    // Leaves time for a late listing of "one" to arrive. If it were accepted, row "a" would
    // replace "b" under the path of "two".
    QTest::qWait(100);
    EXPECT_EQ(namesOf(model->state()), QStringList{"b"});
    EXPECT_EQ(model->state().currentPath, at(QStringLiteral("two")));
}

TEST_F(FolderBrowserModelTest, PollReloadsQuietlyWhenTheSignatureChanges)
{
    dir.write(QStringLiteral("root/a"), "a");
    auto model = open();
    model->select({at(QStringLiteral("a"))});
    dir.write(QStringLiteral("root/b"), "b");
    // The fixture's timers move only when told to, so this makes the poll due without a real wait.
    // The listing that follows still takes real time, hence the qWaitFor. Selection and selection
    // mode surviving shows that the reload was a silent one.
    fixture.timers.advance(FolderBrowserModel::kPollMs);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->state().rows.size() == 2; }, kWaitMs));
    EXPECT_TRUE(model->state().selectionMode);
    EXPECT_EQ(model->state().selected, QStringList{at(QStringLiteral("a"))});
}

TEST_F(FolderBrowserModelTest, WatchReloadsAfterTheDebounce)
{
    auto model = open();
    dir.write(QStringLiteral("root/new.txt"), "n");
    // The file watch reports in real time, but the debounce it starts runs on the manual timers.
    // Advancing before that timer is pending would move the clock past nothing, so the test first
    // waits until a delay of kDebounceMs is queued.
    const auto debounced = [&] {
        const auto delays = fixture.timers.pendingDelays();
        return std::find(delays.begin(), delays.end(), FolderBrowserModel::kDebounceMs) != delays.end();
    };
    ASSERT_TRUE(QTest::qWaitFor(debounced, kWaitMs));
    // Stops one millisecond short of the debounce and lets the event loop run for a moment, so a
    // reload that fired too early would have the chance to show its row. The last millisecond then
    // has to bring it.
    fixture.timers.advance(FolderBrowserModel::kDebounceMs - 1);
    QTest::qWait(50);
    EXPECT_TRUE(model->state().rows.isEmpty());
    fixture.timers.advance(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->state().rows.size() == 1; }, kWaitMs));
}

// --- navigation ----------------------------------------------------------------------------

TEST_F(FolderBrowserModelTest, BackUpAndTheResetTick)
{
    QDir().mkpath(at(QStringLiteral("sub/deeper")));
    auto model = open();
    model->setShown(true);
    auto& back = fixture.container().appBackHandler();
    // This calls the installed handler. At the root there is nowhere to go up to, so it returns
    // false and the press is left unhandled.
    EXPECT_FALSE(back.handler());

    model->openDir(at(QStringLiteral("sub/deeper")));
    // Path, title and blocks are checked without waiting, so openDir has to update them at once
    // and not when the listing arrives.
    EXPECT_FALSE(model->state().atRoot);
    EXPECT_EQ(model->state().title, QStringLiteral("deeper"));
    EXPECT_TRUE(model->state().sections.isEmpty());
    // The call itself is the back press: it returns true and moves up exactly one level, from
    // sub/deeper to sub. The reset tick below goes straight to the root instead.
    EXPECT_TRUE(back.handler());
    EXPECT_EQ(model->state().currentPath, at(QStringLiteral("sub")));

    fixture.container().fileManager().folderBrowserResetTick().advance();
    EXPECT_EQ(model->state().currentPath, root());

    model->setShown(false);
    // No parentheses here: the handler itself is tested, not its answer. A hidden page must have
    // taken it away, or it would go on catching back presses meant for other pages.
    EXPECT_FALSE(back.handler);
}

TEST_F(FolderBrowserModelTest, BackInSelectionModeClearsTheSelection)
{
    dir.write(QStringLiteral("root/sub/a"), "a");
    auto model = open();
    model->openDir(at(QStringLiteral("sub")));
    // The listing is awaited before selecting, because a plain reload that finishes later would
    // end selection mode and spoil the check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return namesOf(model->state()) == QStringList{"a"}; }, kWaitMs));
    model->select({at(QStringLiteral("sub/a"))});
    // Back does one thing at a time: with a selection it only clears that and stays in sub. Going
    // up takes another press.
    EXPECT_TRUE(model->onBack());
    EXPECT_FALSE(model->state().selectionMode);
    EXPECT_EQ(model->state().currentPath, at(QStringLiteral("sub")));
}

TEST_F(FolderBrowserModelTest, OpeningGoesByKindAndThePagerTakesThePlainFiles)
{
    QDir().mkpath(at(QStringLiteral("dir")));
    // Every file holds the same "x", so the kind of opening can't come from the content and has to
    // follow from the name.
    for (const char* name : {"a.zip", "b.mp3", "clip.m4v", "d.txt", "e.jpg"})
        dir.write(QStringLiteral("root/") + QString::fromUtf8(name), "x");
    auto model = open();
    ASSERT_EQ(namesOf(model->state()), (QStringList{"dir", "a.zip", "b.mp3", "clip.m4v", "d.txt", "e.jpg"}));
    EXPECT_EQ(model->openEntry(1).kind, FolderOpenRequest::Kind::archive);
    EXPECT_EQ(model->openEntry(2).kind, FolderOpenRequest::Kind::audio);
    EXPECT_EQ(model->openEntry(3).kind, FolderOpenRequest::Kind::video);
    const FolderOpenRequest pager = model->openEntry(5);
    EXPECT_EQ(pager.kind, FolderOpenRequest::Kind::pager);
    // The pager takes the five files and leaves out the folder in row 0. Its index counts within
    // its own list, so e.jpg is row 5 but page 4.
    EXPECT_EQ(pager.pagerFiles.size(), 5);
    EXPECT_EQ(pager.pagerIndex, 4);
    // With true as its second argument, the tap passes d.txt to the platform instead of the pager,
    // and exactly one openUrl call is recorded.
    EXPECT_EQ(model->tap(4, true).kind, FolderOpenRequest::Kind::system);
    EXPECT_EQ(fixture.platform().callsOf(QStringLiteral("openUrl")).size(), 1);
    EXPECT_EQ(model->openEntry(0).kind, FolderOpenRequest::Kind::dir);
}

TEST_F(FolderBrowserModelTest, ScriptsAreRevealedNotRun)
{
    dir.write(QStringLiteral("root/install.sh"), "#!/bin/sh\n");
    auto model = open();
    // The command asks to open the file in the system, but for a script that could mean running
    // it. The model shows it in the file manager instead, and openUrl must not be called at all.
    runTask(model->runEntryCommand(0, FolderCommand::openInSystem));
    EXPECT_TRUE(fixture.platform().callsOf(QStringLiteral("openUrl")).isEmpty());
    EXPECT_EQ(fixture.platform().callsOf(QStringLiteral("revealInFileManager")).size(), 1);
}

// --- menus ------------------------------------------------------------------------------------

TEST_F(FolderBrowserModelTest, MenusForOneFolderOneFileTwoEntriesAndTheTrash)
{
    QDir().mkpath(at(QStringLiteral("dir")));
    dir.write(QStringLiteral("root/f.txt"), "f");
    dir.write(QStringLiteral("root/Корзина/old.txt"), "o");
    auto model = open();
    // Row 0 is the folder and row 1 the file, with the trash behind them. The menu of a folder's
    // row has "share", that of a file's row doesn't.
    EXPECT_EQ(commandsOf(model->entryMenuItems(0)),
              (QStringList{"sysopen", "share", "size", "copy", "move", "rename", "delete"}));
    EXPECT_EQ(commandsOf(model->entryMenuItems(1)),
              (QStringList{"sysopen", "size", "copy", "move", "rename", "delete"}));
    // The selection's menu depends on what is selected: "rename" needs a single entry, "link" a
    // single folder, and two entries leave just the actions that make sense for several.
    model->select({at(QStringLiteral("dir"))});
    EXPECT_EQ(commandsOf(*model->selectionMenuItems()),
              (QStringList{"copy", "move", "rename", "link", "share", "delete"}));
    model->select({at(QStringLiteral("f.txt"))});
    EXPECT_EQ(commandsOf(*model->selectionMenuItems()), (QStringList{"copy", "move", "rename", "share", "delete"}));
    model->select({at(QStringLiteral("f.txt")), at(QStringLiteral("dir"))});
    EXPECT_EQ(commandsOf(*model->selectionMenuItems()), (QStringList{"copy", "move", "share", "delete"}));
    EXPECT_EQ(commandsOf(*model->emptyAreaMenuItems()), (QStringList{"paste", "newfolder"}));

    // The trailing slash is deliberate: the path must still be recognised as the trash, or the
    // menus and blocks of an ordinary folder would appear there.
    model->openDir(at(QStringLiteral("Корзина/")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return namesOf(model->state()) == QStringList{"old.txt"}; }, kWaitMs));
    EXPECT_TRUE(model->state().inTrash);
    EXPECT_EQ(model->state().sections, QStringList{"trash"});
    EXPECT_EQ(commandsOf(model->entryMenuItems(0)), (QStringList{"restore", "size", "delforever"}));
    model->select({at(QStringLiteral("Корзина/old.txt"))});
    // In the trash these menus are absent, not empty: the result is nullopt. The calls above may
    // dereference it only because they are made outside the trash.
    EXPECT_EQ(model->selectionMenuItems(), std::nullopt);
    EXPECT_EQ(model->emptyAreaMenuItems(), std::nullopt);
}

// --- operations ---------------------------------------------------------------------------------

TEST_F(FolderBrowserModelTest, RenameAndNewFolderRefuseDotNames)
{
    dir.write(QStringLiteral("root/a.txt"), "a");
    dir.write(QStringLiteral("root/b.txt"), "b");
    auto model = open();
    // One reply for each rename. The first name is taken and the second is a dot name, so both are
    // refused and row 0 is still a.txt for the third. There the slash becomes an underscore, and
    // x/y.txt ends as x_y.txt in the same folder, not as y.txt in another.
    dialogs.answers = {QStringLiteral("text:b.txt"), QStringLiteral("text:.."), QStringLiteral("text:x/y.txt")};
    runTask(model->runEntryCommand(0, FolderCommand::rename));
    runTask(model->runEntryCommand(0, FolderCommand::rename));
    EXPECT_EQ(dialogs.snacks, (QStringList{texts.fbMoveExists(), texts.fbOpFailed()}));
    runTask(model->runEntryCommand(0, FolderCommand::rename));
    EXPECT_TRUE(QFile::exists(at(QStringLiteral("x_y.txt"))));

    // The spaces around the dots check that a dot name is recognised after trimming, not just when
    // typed exactly.
    dialogs.answers = {QStringLiteral("text: .. "), QStringLiteral("text:New")};
    runTask(model->newFolder());
    EXPECT_EQ(dialogs.snacks.last(), texts.fbOpFailed());
    runTask(model->newFolder());
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("New"))).isDir());
}

TEST_F(FolderBrowserModelTest, CopyOfThreeWithOneGoneReportsBoth)
{
    const QString a = dir.write(QStringLiteral("root/a.txt"), "a");
    const QString b = dir.write(QStringLiteral("root/b.txt"), "b");
    const QString c = dir.write(QStringLiteral("root/c.txt"), "c");
    QDir().mkpath(at(QStringLiteral("dest")));
    auto model = open();
    model->select({a, b, c});
    // b.txt goes after it was selected and without a reload, so the model still tries three files.
    // Two succeed and one fails, and both results are reported: a count of 2, then the failure.
    QFile::remove(b);
    dialogs.answers = {QStringLiteral("pick:") + at(QStringLiteral("dest"))};
    runTask(model->runSelectionAction(FolderCommand::copy));
    EXPECT_EQ(dialogs.snacks, (QStringList{texts.fbCopied(2), texts.fbOpFailed()}));
    EXPECT_FALSE(model->state().selectionMode);
    EXPECT_TRUE(QFile::exists(at(QStringLiteral("dest/a.txt"))));
}

TEST_F(FolderBrowserModelTest, FolderSizeIsShownWhenCounted)
{
    dir.write(QStringLiteral("root/f/a"), QByteArray(1000, 'a'));
    dir.write(QStringLiteral("root/f/b"), QByteArray(600, 'b'));
    // The empty folder must not count: the total is 1000 + 600 bytes in 2 files. The dialog first
    // says that it is counting and shows the value once the count is done.
    QDir().mkpath(at(QStringLiteral("f/empty")));
    auto model = open();
    runTask(model->runEntryCommand(0, FolderCommand::size));
    EXPECT_EQ(dialogs.infos,
              (QStringList{QStringLiteral("f|") + texts.fbSizeCalculating(), texts.fbFolderSizeValue("1.6 KB", 2)}));
}

// What a row shows comes with the listing: nothing is read while it paints.
TEST_F(FolderBrowserModelTest, RowsCarryTheirMeasuresAndPictureTimes)
{
    dir.write(QStringLiteral("root/f/a"), "a");
    dir.write(QStringLiteral("root/f/b"), "b");
    // These bytes are not a real picture, so the row has to be taken for one by its name, without
    // decoding the file.
    dir.write(QStringLiteral("root/photo.png"), QByteArray(1000, 'p'));
    dir.write(QStringLiteral("root/notes.txt"), "abc");
    auto model = open();
    const QList<FolderBrowserRow>& rows = model->state().rows;
    ASSERT_EQ(namesOf(model->state()), (QStringList{"f", "notes.txt", "photo.png"}));
    EXPECT_EQ(rows.at(0).subtitle, texts.fbItems(2));
    EXPECT_EQ(rows.at(1).subtitle, formatSize(3));
    EXPECT_FALSE(rows.at(1).modified.isValid()) << "only pictures carry their time";
    EXPECT_EQ(rows.at(2).subtitle, formatSize(1000));
    EXPECT_EQ(rows.at(2).modified, QFileInfo(at(QStringLiteral("photo.png"))).lastModified());
}

TEST_F(FolderBrowserModelTest, DeletingALinkInTheTrashForGoodKeepsTheTarget)
{
    dir.write(QStringLiteral("precious/keep.txt"), "keep");
    QDir().mkpath(at(QStringLiteral("Корзина")));
    // The link leads to a folder outside the root, and its row counts as a folder. A recursive
    // delete that followed it would empty the target, so the link itself has to be removed.
    QFile::link(dir.filePath(QStringLiteral("precious")), at(QStringLiteral("Корзина/link")));
    auto model = open();
    model->openDir(at(QStringLiteral("Корзина")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return namesOf(model->state()) == QStringList{"link"}; }, kWaitMs));
    EXPECT_TRUE(model->state().rows.first().entry.isDir());
    dialogs.answers = {QStringLiteral("yes")};
    runTask(model->runEntryCommand(0, FolderCommand::deleteForever));
    // Asks about the link itself. QFileInfo::exists follows links and would answer for the target
    // instead.
    EXPECT_FALSE(QFileInfo(at(QStringLiteral("Корзина/link"))).isSymLink());
    EXPECT_EQ(dir.read(QStringLiteral("precious/keep.txt")), "keep");
}

TEST_F(FolderBrowserModelTest, DeleteGoesToTheTrash)
{
    dir.write(QStringLiteral("root/a.txt"), "a");
    auto model = open();
    // The same command runs twice: "no" leaves the file and its row 0 in place, "yes" moves it.
    // The trash folder doesn't exist beforehand and is made by the first delete that needs it.
    dialogs.answers = {QStringLiteral("no"), QStringLiteral("yes")};
    runTask(model->runEntryCommand(0, FolderCommand::remove));
    EXPECT_TRUE(QFile::exists(at(QStringLiteral("a.txt"))));
    runTask(model->runEntryCommand(0, FolderCommand::remove));
    EXPECT_FALSE(QFile::exists(at(QStringLiteral("a.txt"))));
    EXPECT_FALSE(QDir(at(QStringLiteral("Корзина"))).isEmpty());
    EXPECT_EQ(namesOf(model->state()), QStringList{"Корзина"});
}

TEST_F(FolderBrowserModelTest, DeletesBehindALinkOutOfTheRootAreRefusedAndSaySo)
{
    dir.write(QStringLiteral("outside/secret.txt"), "secret");
    // By its path root/out/secret.txt looks like a file inside the root, but it really lies
    // outside. The delete has to go by the resolved place, both from the row's menu and from the
    // selection.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")), at(QStringLiteral("out"))));
    auto model = open();
    model->openDir(at(QStringLiteral("out")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return namesOf(model->state()) == QStringList{"secret.txt"}; }, kWaitMs));
    dialogs.answers = {QStringLiteral("yes")};
    runTask(model->runEntryCommand(0, FolderCommand::remove));
    model->select({at(QStringLiteral("out/secret.txt"))});
    // The replies are set afresh, so the second delete has its "yes" whether or not the first one
    // used its own.
    dialogs.answers = {QStringLiteral("yes")};
    runTask(model->runSelectionAction(FolderCommand::remove));
    EXPECT_EQ(dialogs.snacks, (QStringList{texts.fbOutsideSharedFolder(), texts.fbOutsideSharedFolder()}));
    EXPECT_EQ(dir.read(QStringLiteral("outside/secret.txt")), "secret");
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("Корзина"))));
}

TEST_F(FolderBrowserModelTest, ACopyIntoALinkToItselfIsRefusedAndSaysSo)
{
    dir.write(QStringLiteral("root/photos/a.jpg"), "a");
    // The destination has a different path but is the same folder as the source, so comparing path
    // text would not reveal it. Going ahead would put photos inside itself, and the last check
    // would find more than a.jpg there.
    ASSERT_TRUE(QFile::link(at(QStringLiteral("photos")), at(QStringLiteral("to-photos"))));
    auto model = open();
    for (const FolderCommand action : {FolderCommand::copy, FolderCommand::move}) {
        model->select({at(QStringLiteral("photos"))});
        dialogs.answers = {QStringLiteral("pick:") + at(QStringLiteral("to-photos"))};
        runTask(model->runSelectionAction(action));
    }
    EXPECT_EQ(dialogs.snacks, (QStringList{texts.fbIntoItself(), texts.fbIntoItself()}));
    EXPECT_EQ(QDir(at(QStringLiteral("photos"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"a.jpg"});
}

TEST_F(FolderBrowserModelTest, StopSharingClosesTheLinkAndSaysSo)
{
    QDir().mkpath(at(QStringLiteral("a")));
    FileServerController& ctrl = fixture.services().activeFileServerCtrl();
    // The share is made before the model opens, so the model meets a folder that already has a
    // link. It lands in row 0, since folders come first.
    runTask(ctrl.addFolderShare(at(QStringLiteral("a"))));
    ASSERT_TRUE(ctrl.shareForPath(at(QStringLiteral("a"))));
    auto model = open();
    ASSERT_EQ(namesOf(model->state()).first(), QStringLiteral("a"));
    runTask(model->runEntryCommand(0, FolderCommand::unshare));
    EXPECT_FALSE(ctrl.shareForPath(at(QStringLiteral("a"))));
    EXPECT_EQ(dialogs.snacks, QStringList{QStringLiteral("Close access")});
    // A folder without a link: nothing happens and nothing is said.
    runTask(model->runEntryCommand(0, FolderCommand::unshare));
    EXPECT_EQ(dialogs.snacks, QStringList{QStringLiteral("Close access")});
}

TEST_F(FolderBrowserModelTest, ViewSwitchIsStored)
{
    auto model = open();
    EXPECT_TRUE(model->state().grid);
    model->toggleView();
    EXPECT_FALSE(model->state().grid);
    // A new model over the same container must start with the list view, which shows that the
    // choice is kept outside the model that made it.
    auto again = open();
    EXPECT_FALSE(again->state().grid);
}

// --- gestures and keys -----------------------------------------------------------------------------

class FolderBrowserGestureTest : public FolderBrowserModelTest {
protected:
    // The files are written before the model opens, so its first listing has them. Rows 0 to 3 are
    // a to d, and column() puts their tiles at y = 0, 50, 100 and 150.
    void SetUp() override
    {
        for (const char* name : {"a", "b", "c", "d"})
            dir.write(QStringLiteral("root/") + QString::fromUtf8(name), "x");
        model = open();
    }
    QString path(const char* name) const { return at(QString::fromUtf8(name)); }

    // The gestures as the page reports them over the column of tiles.
    void longPress(QPoint point) { model->longPressStart(point, column(*model).rowAt(point)); }
    void moveTo(QPoint point) { model->longPressMove(point, column(*model).rowAt(point)); }
    void band(QPoint from)
    {
        bandFrom = from;
        model->bandStart(from, column(*model).rowAt(from));
    }
    // The model gets the rows already worked out here: those under the rectangle between the
    // band's start and the current point. That is why band() remembers its start.
    void bandTo(QPoint to) { model->bandUpdate(to, column(*model).rowsUnder(spannedRect(bandFrom, to))); }

    std::unique_ptr<FolderBrowserModel> model;
    QPoint bandFrom;
};

TEST_F(FolderBrowserGestureTest, LongPressPaintsOutsideTheDeadZone)
{
    longPress(QPoint(10, 10));
    EXPECT_TRUE(model->state().selectionMode);
    EXPECT_EQ(model->state().selected, QStringList{path("a")});
    moveTo(QPoint(10, 33)); // b, 23 px away: inside the dead zone
    EXPECT_EQ(model->state().selected, QStringList{path("a")});
    // Now 50 px from the press, so painting begins and b joins a. The release returns no point,
    // because a press that painted opens no menu.
    moveTo(QPoint(10, 60)); // b, past it
    moveTo(QPoint(10, 110));
    EXPECT_EQ(model->state().selected, (QStringList{path("a"), path("b"), path("c")}));
    EXPECT_EQ(model->longPressEnd(), std::nullopt);
}

TEST_F(FolderBrowserGestureTest, LongPressOnASelectedTileOpensTheMenuOrUnpaints)
{
    model->select({path("a"), path("b")});
    longPress(QPoint(10, 60));
    // About 10 px from the press, still inside the dead zone. The release therefore asks for the
    // menu, at the point of the press and not at (12, 70).
    moveTo(QPoint(12, 70));
    EXPECT_EQ(model->longPressEnd(), QPoint(10, 60));
    EXPECT_EQ(model->state().selected.size(), 2);

    // Pressing a selected tile makes the drag take tiles out of the selection. Coming back to the
    // starting point doesn't turn it into a menu press again: once the dead zone was left, the
    // release returns nothing. With a and b both removed, selection mode ends too.
    longPress(QPoint(10, 60));
    moveTo(QPoint(10, 10));
    moveTo(QPoint(10, 60));
    EXPECT_EQ(model->longPressEnd(), std::nullopt);
    EXPECT_TRUE(model->state().selected.isEmpty());
    EXPECT_FALSE(model->state().selectionMode);
}

TEST_F(FolderBrowserGestureTest, LongPressOnEmptySpaceChangesNothing)
{
    // The press at x = 150 is right of the tiles. Moving onto a afterwards must not start
    // painting, because what the gesture does is settled by where it began.
    longPress(QPoint(150, 10));
    moveTo(QPoint(10, 10));
    EXPECT_FALSE(model->state().selectionMode);
    EXPECT_TRUE(model->state().selected.isEmpty());
}

TEST_F(FolderBrowserGestureTest, BandSelectsStrictOverlapsAndShrinks)
{
    // A band can't start on a tile, so this press on a leaves no band. The next one, at x = 120,
    // is on empty space and turns on selection mode before anything is selected.
    band(QPoint(10, 10));
    EXPECT_FALSE(model->state().band.has_value());
    band(QPoint(120, 0));
    EXPECT_TRUE(model->state().selectionMode);
    bandTo(QPoint(100, 100)); // touches the tiles' right edge only
    EXPECT_TRUE(model->state().selected.isEmpty());
    // One pixel further each way: the band now overlaps the column and reaches 1 px into c, which
    // starts at y = 100. Pulled back to y = 50 it merely touches the top of b, so just a stays
    // selected.
    bandTo(QPoint(99, 101));
    EXPECT_EQ(model->state().selected, (QStringList{path("a"), path("b"), path("c")}));
    bandTo(QPoint(99, 50));
    EXPECT_EQ(model->state().selected, QStringList{path("a")});
    model->bandEnd();
    EXPECT_FALSE(model->state().band.has_value());
    EXPECT_TRUE(model->state().selectionMode);

    // This band covers no tile. Ending it with nothing selected leaves selection mode, even though
    // a was selected before it began.
    band(QPoint(120, 0));
    bandTo(QPoint(130, 10));
    model->bandEnd();
    EXPECT_FALSE(model->state().selectionMode);
}

TEST_F(FolderBrowserGestureTest, Keys)
{
    // The result tells whether the key was used. Delete and C have nothing to act on without a
    // selection and return false, so the page can pass them on. V is taken even with an empty
    // clipboard, and the message about that comes later, hence the wait.
    EXPECT_FALSE(model->key(FolderBrowserModel::Key::Delete, false));
    EXPECT_FALSE(model->key(FolderBrowserModel::Key::C, true));
    EXPECT_TRUE(model->key(FolderBrowserModel::Key::V, true));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dialogs.snacks.isEmpty(); }, kWaitMs));
    EXPECT_EQ(dialogs.snacks.last(), QStringLiteral("Clipboard is empty"));
    model->select({path("a")});
    EXPECT_FALSE(model->key(FolderBrowserModel::Key::Backspace, false));
    EXPECT_TRUE(model->key(FolderBrowserModel::Key::C, true));
    EXPECT_EQ(fixture.platform().clipboardUrls(), QList<QUrl>{QUrl::fromLocalFile(path("a"))});
    dialogs.answers = {QStringLiteral("no")};
    EXPECT_TRUE(model->key(FolderBrowserModel::Key::F8, false));
    EXPECT_TRUE(QFile::exists(path("a")));
}

// --- clipboard, paste, drop and the trash's selection actions ------------------------------

class FolderBrowserPasteTest : public FolderBrowserModelTest {
protected:
    // Opens on an empty root. Tests that write files there afterwards have to reload before they
    // use rows or select.
    FolderBrowserPasteTest() { model = open(); }

    // Reads the disk and not the model, and includes hidden files, so names the listing leaves out
    // are checked too. Folders are not returned.
    QStringList rootNames() const
    {
        return QDir(root()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    std::unique_ptr<FolderBrowserModel> model;
};

TEST_F(FolderBrowserPasteTest, PastedFilesTakeFreeNamesAndNeverReplace)
{
    dir.write(QStringLiteral("root/a.txt"), "here");
    dir.write(QStringLiteral("root/.bashrc"), "here");
    const QString a = dir.write(QStringLiteral("elsewhere/a.txt"), "new");
    const QString bashrc = dir.write(QStringLiteral("elsewhere/.bashrc"), "new");
    fixture.platform().setClipboardUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(bashrc)});

    EXPECT_EQ(runTask(model->pasteHere()), 2);
    EXPECT_EQ(runTask(model->pasteHere()), 2);
    // The number goes before the extension, so a.txt gives "a (2).txt" and then "a (3).txt". The
    // leading dot of .bashrc starts no extension, so there the number goes at the end.
    EXPECT_EQ(rootNames(), (QStringList{".bashrc", ".bashrc (2)", ".bashrc (3)", "a (2).txt", "a (3).txt", "a.txt"}));
    EXPECT_EQ(dir.read(QStringLiteral("root/a.txt")), "here");
    EXPECT_EQ(dir.read(QStringLiteral("root/a (3).txt")), "new");
    EXPECT_EQ(dialogs.snacks, (QStringList{texts.fbPasted(2), texts.fbPasted(2)}));
    EXPECT_TRUE(namesOf(model->state()).contains(QStringLiteral("a (3).txt")));
}

TEST_F(FolderBrowserPasteTest, TextIsStoredUnderTheCaptureStampAndAnEmptyClipboardSaysSo)
{
    EXPECT_EQ(runTask(model->pasteHere()), 0);
    EXPECT_EQ(dialogs.snacks, QStringList{texts.fbClipboardEmpty()});

    fixture.platform().setClipboardText(QStringLiteral("  a note  "));
    // Both pastes get the same stamp from the fixture's clock, so the second has to take a free
    // name. Cutting the 4 characters of ".txt" and adding " (2).txt" gives that name. The stored
    // text has lost its outer spaces.
    const QString stamp = captureFileName(fixture.clock(), QStringLiteral("txt"));
    EXPECT_EQ(runTask(model->pasteHere()), 1);
    EXPECT_EQ(runTask(model->pasteHere()), 1);
    const QString second = stamp.chopped(4) + QStringLiteral(" (2).txt");
    EXPECT_EQ(rootNames(), (QStringList{second, stamp}));
    EXPECT_EQ(dir.read(QStringLiteral("root/") + stamp), "a note");
}

TEST_F(FolderBrowserPasteTest, PastesQueueBehindEachOtherAcrossTheApp)
{
    fixture.platform().setClipboardText(QStringLiteral("one"));
    // Two quick presses: both run, one after the other, each with a free
    // name.
    auto first = model->pasteHere();
    auto second = model->pasteHere();
    // The later paste is awaited first, so finishing must not depend on the order in which the
    // callers wait. If both picked a name at the same moment, they could choose the same one and
    // leave a single file.
    EXPECT_EQ(runTask(std::move(second)), 1);
    EXPECT_EQ(runTask(std::move(first)), 1);
    EXPECT_EQ(rootNames().size(), 2);
}

TEST_F(FolderBrowserPasteTest, DropStoresOnlyFilesUnderFreeNames)
{
    dir.write(QStringLiteral("root/a.txt"), "here");
    const QString a = dir.write(QStringLiteral("elsewhere/a.txt"), "dropped");
    const QString b = dir.write(QStringLiteral("elsewhere/b.png"), "png");
    dir.write(QStringLiteral("elsewhere/folder/inner.txt"), "x");
    // Of the four paths, two are files, one is a folder and one doesn't exist. The folder and the
    // missing path are passed over, and the message counts the 2 that were stored.
    runTask(model->onDropFiles(
        {a, dir.filePath(QStringLiteral("elsewhere/folder")), b, dir.filePath(QStringLiteral("elsewhere/gone"))}));
    EXPECT_EQ(rootNames(), (QStringList{"a (2).txt", "a.txt", "b.png"}));
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("folder"))));
    EXPECT_EQ(dialogs.snacks, QStringList{QStringLiteral("Added: 2")});

    // With nothing to store, the drop is silent: the number of messages stays at 1.
    runTask(model->onDropFiles({dir.filePath(QStringLiteral("elsewhere/folder"))}));
    EXPECT_EQ(dialogs.snacks.size(), 1);
}

TEST_F(FolderBrowserPasteTest, CopyingTheSelectionKeepsItSelected)
{
    const QString a = dir.write(QStringLiteral("root/a.txt"), "a");
    const QString b = dir.write(QStringLiteral("root/b.txt"), "b");
    runTask(model->reload());
    model->select({a, b});
    model->copySelectedToClipboard();
    EXPECT_EQ(fixture.platform().clipboardUrls(), (QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
    EXPECT_EQ(dialogs.snacks, QStringList{texts.fbCopied(2)});
    EXPECT_EQ(model->state().selected, (QStringList{a, b}));
}

TEST_F(FolderBrowserPasteTest, RestoringIntoATakenPlaceFailsAndDeleteForeverTakesFolders)
{
    dir.write(QStringLiteral("root/a.txt"), "old");
    dir.write(QStringLiteral("root/f/deep/x.txt"), "x");
    runTask(model->reload());
    for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("f")}) {
        // The index is looked up anew each time, since the first delete removes a row and adds one
        // for the trash.
        const auto index = namesOf(model->state()).indexOf(name);
        dialogs.answers = {QStringLiteral("yes")};
        runTask(model->runEntryCommand(int(index), FolderCommand::remove));
    }
    // A new file takes the old place, so restoring would have to overwrite it. The restore has to
    // fail, say so and leave "new" untouched.
    dir.write(QStringLiteral("root/a.txt"), "new");
    model->openDir(at(QStringLiteral("Корзина")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->state().rows.size() == 2; }, kWaitMs));
    QStringList inTrash;
    QString trashedFile;
    for (const FolderBrowserRow& row : model->state().rows) {
        inTrash.append(row.entry.path);
        // The trashed file is found by its kind, so the test doesn't depend on the name it was
        // given in the trash.
        if (row.entry.isFile())
            trashedFile = row.entry.path;
    }

    dialogs.snacks.clear();
    model->select({trashedFile});
    runTask(model->restoreSelected());
    EXPECT_EQ(dialogs.snacks, QStringList{texts.fbRestoreFailed()});
    EXPECT_EQ(dir.read(QStringLiteral("root/a.txt")), "new");

    dialogs.snacks.clear();
    model->select(inTrash);
    dialogs.answers = {QStringLiteral("yes")};
    runTask(model->deleteForeverSelected());
    EXPECT_TRUE(dialogs.snacks.isEmpty());
    for (const QString& path : inTrash)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_FALSE(model->state().selectionMode);
}

TEST_F(FolderBrowserPasteTest, DeleteForeverSaysWhenSomethingStayed)
{
    dir.write(QStringLiteral("root/Корзина/locked/x.txt"), "x");
    model->openDir(at(QStringLiteral("Корзина")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->state().rows.size() == 1; }, kWaitMs));
    const QString locked = at(QStringLiteral("Корзина/locked"));
    // Without write permission on the folder its contents can't be removed, so the delete has to
    // fail partway and say so.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    model->select({locked});
    dialogs.answers = {QStringLiteral("yes")};
    runTask(model->deleteForeverSelected());
    // Write permission comes back before the skip and the check, so that the temporary folder can
    // be cleaned up whichever way the test ends.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (::geteuid() == 0)
        GTEST_SKIP() << "root removes a read-only folder's contents";
    EXPECT_EQ(dialogs.snacks, QStringList{texts.fbOpFailed()});
}

TEST_F(FolderBrowserPasteTest, CopyAndMoveAskThePickerWithTheHiddenSetting)
{
    const QString a = dir.write(QStringLiteral("root/a.txt"), "a");
    runTask(model->reload());
    fixture.container().fileManager().showHiddenFiles().set(true);
    model->select({a});
    // No reply is prepared, because the test is about the question alone: the picker starts in the
    // current folder, carries the text for moving and is told to show hidden folders.
    runTask(model->runSelectionAction(FolderCommand::move));
    ASSERT_EQ(dialogs.picks.size(), 1);
    EXPECT_EQ(dialogs.picks.first(), (QStringList{root(), "1", texts.fbMoveHere(), "hidden"}));
}

} // namespace
} // namespace orbvane
