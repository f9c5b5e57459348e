// The folder picker's logic, headless: walking below the root and never
// above it, the crumbs and labels, hidden folders, new folders with their
// names cleaned, and an unreadable folder.
#include "features/filebrowser/folder_picker_model.h"

#include "core/i18n/locale_tag.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runTask;

// Runs the picker's model against a real temporary folder tree, without a page. The constructor
// lays out the tree, open() builds a model rooted there, and the tests walk it and compare its
// state after each step. Two callbacks stand in for the user interface: one answers the question
// for a new folder's name from nextName, the other collects messages in snacks. Both capture the
// fixture, so a model must not outlive it.
class FolderPickerModelTest : public ::testing::Test {
protected:
    FolderPickerModelTest()
    {
        // mkpath makes the parents too. The tree mixes hidden and visible names in no sorted
        // order, and file.txt must never show up among the folders.
        for (const char* sub : {"a/b/c", "a/.config", "z", "Docs", ".git"})
            QDir().mkpath(dir.filePath(QString::fromUtf8(sub)));
        dir.write(QStringLiteral("file.txt"), "not a folder");
    }

    std::unique_ptr<FolderPickerModel> open(int count = 1, bool includeHidden = false,
                                            std::optional<QString> confirm = std::nullopt)
    {
        return std::make_unique<FolderPickerModel>(
            FolderPickerModel::Settings{dir.path(), count, includeHidden, confirm}, texts,
            [this]() -> QCoro::Task<std::optional<QString>> {
                // The answer is read when the model asks, so a test can change nextName between
                // calls on one model. An empty optional means that the user gave no name.
                auto answer = nextName;
                co_return answer;
            },
            [this](const QString& text) { snacks.append(text); });
    }

    static QStringList names(const FolderPickerModel& model)
    {
        QStringList out;
        for (const FolderPickerRow& row : model.state().folders)
            out.append(row.name);
        return out;
    }

    test::TempDir dir;
    AppLocalizations texts = lookupAppLocalizations(LocaleTag(QStringLiteral("en")));
    std::optional<QString> nextName;
    QStringList snacks;
};

TEST_F(FolderPickerModelTest, WalksDownAndUpNeverAboveTheRoot)
{
    auto model = open(3);
    // The order ignores case: comparing character codes would put Docs before a.
    EXPECT_EQ(names(*model), (QStringList{"a", "Docs", "z"}));
    EXPECT_EQ(model->state().subtitle, QStringLiteral("3 items · My folder"));
    EXPECT_TRUE(model->state().leadingCloses);

    ASSERT_TRUE(model->openName(QStringLiteral("a")));
    ASSERT_TRUE(model->openName(QStringLiteral("b")));
    // The number is the count given to open(), not the number of folders listed: b contains only
    // c, and the text still says 3 items.
    EXPECT_EQ(model->state().subtitle, QStringLiteral("3 items · My folder / a / b"));
    EXPECT_FALSE(model->state().atRoot);
    EXPECT_FALSE(model->state().leadingCloses);

    model->up();
    model->up();
    EXPECT_TRUE(model->state().atRoot);
    EXPECT_TRUE(model->state().leadingCloses);
    EXPECT_EQ(model->state().dir, dir.path());
    // At the root, going up does nothing, so a further call leaves the folder and the choice as
    // they were.
    model->up();
    EXPECT_EQ(model->state().dir, dir.path());
    EXPECT_EQ(model->chosen(), dir.path());

    // cleanPath resolves the two dots first, so the model receives the plain path of the parent.
    // It has to refuse it for lying outside the root, not for containing dots.
    model->openFolder(QDir::cleanPath(dir.path() + QStringLiteral("/..")));
    EXPECT_EQ(model->state().dir, dir.path());
}

TEST_F(FolderPickerModelTest, HiddenFoldersOnlyWhenAskedAndLabels)
{
    auto plain = open(1);
    ASSERT_TRUE(plain->openName(QStringLiteral("a")));
    EXPECT_EQ(names(*plain), QStringList{"b"});
    // Without a label of its own the model falls back to this one; the second model below is given
    // one and keeps it.
    EXPECT_EQ(plain->state().confirm, QStringLiteral("Save here"));
    EXPECT_EQ(plain->state().subtitle, QStringLiteral("1 item · My folder / a"));

    auto hidden = open(2, true, QStringLiteral("Move here"));
    EXPECT_EQ(names(*hidden), (QStringList{".git", "a", "Docs", "z"}));
    ASSERT_TRUE(hidden->openName(QStringLiteral("a")));
    EXPECT_EQ(names(*hidden), (QStringList{".config", "b"}));
    EXPECT_EQ(hidden->state().confirm, QStringLiteral("Move here"));
}

TEST_F(FolderPickerModelTest, NewFolderNamesAreCleaned)
{
    struct Case {
        const char* typed;
        const char* made; // empty: nothing made
    };
    // Pairs of dots, slashes and the other reserved characters are removed and the ends trimmed:
    // "../x" loses ".." and "/" and leaves x, while "...." is two pairs and leaves nothing.
    const Case cases[] = {
        {"../x", "x"}, {"a/b", "ab"}, {"  <q>|\"*: ", "q"}, {"....", ""}, {" / ", ""},
    };
    auto model = open();
    ASSERT_TRUE(model->openName(QStringLiteral("z")));
    for (const Case& c : cases) {
        nextName = QString::fromUtf8(c.typed);
        runTask(model->newFolder());
        // Tests the first character, which is the terminating zero for an empty string. Those
        // cases are covered by the full listing after the loop.
        if (*c.made) {
            EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("z/")) + QString::fromUtf8(c.made)).isDir()) << c.typed;
        }
    }
    // Exactly three names show that the last two inputs made nothing, and that the model listed
    // new folders without being told to reload.
    EXPECT_EQ(names(*model), (QStringList{"ab", "q", "x"}));
    EXPECT_EQ(model->state().dir, dir.filePath(QStringLiteral("z")));
    EXPECT_TRUE(snacks.isEmpty());

    // An empty optional is a cancelled question, unlike a name that is empty after cleaning;
    // neither adds a folder.
    nextName.reset();
    runTask(model->newFolder());
    EXPECT_EQ(names(*model).size(), 3);
    EXPECT_EQ(FolderPickerModel::sanitize(QStringLiteral(" a..b ")), QStringLiteral("ab"));
}

TEST_F(FolderPickerModelTest, AFailedNewFolderSaysSoAndAnUnreadableFolderIsEmpty)
{
    auto model = open();
    // A file holds the name: the folder cannot be made.
    nextName = QStringLiteral("file.txt");
    runTask(model->newFolder());
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Operation failed")});

    // A folder that cannot be read (here: gone meanwhile) lists as empty
    // and can still be chosen.
    ASSERT_TRUE(model->openName(QStringLiteral("a")));
    // The folder is removed behind the model's back while it is the current one, so reload() has
    // to cope with a path that no longer exists.
    QDir(dir.filePath(QStringLiteral("a"))).removeRecursively();
    model->reload();
    EXPECT_TRUE(model->state().folders.isEmpty());
    EXPECT_EQ(model->state().emptyText, QStringLiteral("No folders inside"));
    EXPECT_EQ(model->chosen(), dir.filePath(QStringLiteral("a")));
}

TEST_F(FolderPickerModelTest, AnEmptyFolderShowsTheEmptyText)
{
    auto model = open();
    EXPECT_TRUE(model->state().emptyText.isEmpty());
    ASSERT_TRUE(model->openName(QStringLiteral("z")));
    // There is no wait before this check: the listing is complete by the time openName returns.
    EXPECT_FALSE(model->state().loading);
    EXPECT_EQ(model->state().emptyText, QStringLiteral("No folders inside"));
}

} // namespace
} // namespace orbvane
