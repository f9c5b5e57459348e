// The pager's state headless: the list it keeps, the stored fit, the
// neighbours decoded ahead, keys, arrows and the delete of the current file.
#include "features/viewers/file_viewer_model.h"

#include "core/i18n/locale_tag.h"
#include "core/storage/app_preferences.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <deque>

namespace orbvane {
namespace {

using test::runTask;

// Replaces the two outside effects of the pager, deleting a file and decoding a picture, with
// callbacks that note the path, while the preferences are real ones over a file in a temporary
// folder. The callbacks capture the fixture, so a model must not outlive it; as locals of the
// tests the models do not.
class FileViewerModelTest : public ::testing::Test {
protected:
    // Works because the members are declared as folder, store, preferences: each is built from the
    // one before, whatever the order written here.
    FileViewerModelTest() : _store(_dir.filePath(QStringLiteral("prefs.json"))), _prefs(_store) {}

    std::unique_ptr<FileViewerModel> makeModel(QStringList files, int index)
    {
        auto model = std::make_unique<FileViewerModel>(
            std::move(files), index,
            [this](QString path) -> QCoro::Task<bool> {
                // The path is a by-value parameter and so lives in the coroutine's own frame. It
                // is noted before the answer is chosen, so failed deletes appear in the list too.
                deleted.append(path);
                // Each queued answer serves one delete; with the queue empty every delete
                // succeeds.
                const bool answer = deleteAnswers.empty() ? true : deleteAnswers.front();
                if (!deleteAnswers.empty())
                    deleteAnswers.pop_front();
                co_return answer;
            },
            _prefs, _texts, [this](const QString& path) { decoded.append(path); });
        model->start();
        return model;
    }

    // The paths only name files and none is created, as the models here go by the names.
    QStringList paths(std::initializer_list<const char*> names) const
    {
        QStringList list;
        for (const char* name : names)
            list.append(QStringLiteral("/photos/") + QString::fromUtf8(name));
        return list;
    }

    // Runs the write to its end, so that a model made afterwards reads the new value.
    void storeFit(const QString& name) { runTask(_store.setValue(prefkeys::kPhotoFit, name)); }
    QString storedFit() { return _prefs.photoFit(); }

    QStringList deleted;
    QStringList decoded;
    std::deque<bool> deleteAnswers;

private:
    test::TempDir _dir;
    PreferenceStore _store;
    AppPreferences _prefs;
    AppLocalizations _texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
};

// --- start-up -------------------------------------------------------------------------------------

TEST_F(FileViewerModelTest, StartIndexIsClampedAndTheEmptyListShowsNothing)
{
    // Index 7 of five files becomes 4, the last; -2 further down becomes 0, and an empty list
    // gives 0 as well.
    const auto five = makeModel(paths({"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"}), 7);
    EXPECT_EQ(five->state().index, 4);
    EXPECT_EQ(five->state().title, QStringLiteral("5.jpg"));
    EXPECT_EQ(five->state().counter, QStringLiteral("5/5"));
    EXPECT_TRUE(five->state().left);
    EXPECT_FALSE(five->state().right);

    const auto none = makeModel({}, 3);
    EXPECT_EQ(none->state().index, 0);
    EXPECT_TRUE(none->state().title.isEmpty());
    // With no page to move to, go() returns an empty optional, and a delete request raises no
    // question.
    EXPECT_FALSE(none->go(1).has_value());
    none->requestDelete();
    EXPECT_FALSE(none->state().deleteQuestion.has_value());

    const auto one = makeModel(paths({"only.txt"}), -2);
    EXPECT_TRUE(one->state().counter.isEmpty());
    EXPECT_FALSE(one->state().left || one->state().right);
    EXPECT_EQ(one->state().page, ViewerPageKind::text);
}

TEST_F(FileViewerModelTest, StoredFitIsReadAndAnUnknownOneReadsAsFit)
{
    storeFit(QStringLiteral("height"));
    EXPECT_EQ(makeModel(paths({"a.jpg"}), 0)->state().fit, PhotoFit::height);
    // "stretch" names no known fit, so the model falls back to the default.
    storeFit(QStringLiteral("stretch"));
    EXPECT_EQ(makeModel(paths({"a.jpg"}), 0)->state().fit, PhotoFit::fit);

    const auto model = makeModel(paths({"a.jpg"}), 0);
    runTask(model->setFit(PhotoFit::width));
    EXPECT_EQ(model->state().fit, PhotoFit::width);
    EXPECT_EQ(storedFit(), QStringLiteral("width"));
}

TEST_F(FileViewerModelTest, NeighboursAreDecodedAheadButNotVectors)
{
    // From index 2 the neighbours are "2.png" and "4.svg", and the vector one is skipped. The
    // state lists bare names, the decode callback gets full paths.
    const auto model = makeModel(paths({"1.jpg", "2.png", "3.jpg", "4.svg", "5.jpg"}), 2);
    EXPECT_EQ(model->state().precached, QStringList{QStringLiteral("2.png")});
    EXPECT_EQ(decoded, paths({"2.png"}));
    model->go(+1);
    // The current page is now the svg, which does not keep its neighbours from being decoded.
    EXPECT_EQ(model->state().precached, (QStringList{QStringLiteral("3.jpg"), QStringLiteral("5.jpg")}));
    const auto text = makeModel(paths({"a.txt", "b.jpg", "c.pdf"}), 1);
    EXPECT_TRUE(text->state().precached.isEmpty());
}

// --- moving ---------------------------------------------------------------------------------------

TEST_F(FileViewerModelTest, KeysMoveOnePageAndRepeatsAreIgnored)
{
    const auto model = makeModel(paths({"1.jpg", "2.jpg", "3.jpg"}), 0);
    EXPECT_TRUE(model->key(Qt::Key_Right, false));
    EXPECT_EQ(model->state().index, 1);
    // The second argument marks an auto-repeated key. Repeats are reported as not handled and
    // leave the page alone, so holding the key moves one page only.
    EXPECT_FALSE(model->key(Qt::Key_Right, true));
    EXPECT_FALSE(model->key(Qt::Key_Right, true));
    EXPECT_EQ(model->state().index, 1);
    // Two presses from index 1: the first reaches 2, the second finds no further page and stays.
    model->key(Qt::Key_Right, false);
    model->key(Qt::Key_Right, false);
    EXPECT_EQ(model->state().index, 2);
    model->key(Qt::Key_Left, false);
    EXPECT_EQ(model->state().counter, QStringLiteral("2/3"));
    EXPECT_FALSE(model->key(Qt::Key_A, false));
    EXPECT_TRUE(model->key(Qt::Key_F8, false));
    EXPECT_TRUE(model->state().deleteQuestion.has_value());
    // The delete question is still open here, yet Escape closes the whole viewer.
    EXPECT_TRUE(model->key(Qt::Key_Escape, false));
    EXPECT_TRUE(model->state().closed);
}

TEST_F(FileViewerModelTest, TapTogglesArrowsAndPinchLocksPaging)
{
    // Starts on the middle page, where both arrows are due; at either end one would be hidden
    // anyway and the toggle could not be seen on both.
    const auto model = makeModel(paths({"1.jpg", "2.jpg", "3.jpg"}), 1);
    EXPECT_TRUE(model->state().left && model->state().right);
    model->tap();
    EXPECT_FALSE(model->state().left || model->state().right);
    model->tap();
    EXPECT_TRUE(model->state().left && model->state().right);
    model->setPageLock(true);
    EXPECT_TRUE(model->state().pageLock);
    model->setPageLock(false);
    EXPECT_FALSE(model->state().pageLock);
}

// --- delete ---------------------------------------------------------------------------------------

TEST_F(FileViewerModelTest, DeleteRules)
{
    const auto model = makeModel(paths({"1.jpg", "2.jpg", "3.jpg"}), 1);
    model->requestDelete();
    // The name stands between the Unicode isolate marks U+2068 and U+2069, which keep a
    // right-to-left file name from reordering the text around it.
    EXPECT_EQ(model->state().deleteQuestion, QStringLiteral("Delete “\u20682.jpg\u2069”?"));
    runTask(model->answerDelete(false));
    EXPECT_TRUE(deleted.isEmpty());
    EXPECT_EQ(model->state().files.size(), 3);

    // A failed delete leaves everything as it was.
    deleteAnswers = {false};
    // The queued false is used up by this delete, so the ones after it succeed.
    model->requestDelete();
    runTask(model->answerDelete(true));
    EXPECT_EQ(model->state().files.size(), 3);

    // The file that took its place shows.
    model->requestDelete();
    // The index stays at 1, where "3.jpg" has moved up.
    runTask(model->answerDelete(true));
    EXPECT_EQ(model->state().files, paths({"1.jpg", "3.jpg"}));
    EXPECT_EQ(model->state().title, QStringLiteral("3.jpg"));

    // Deleting the last shows the new last.
    model->requestDelete();
    // Index 1 no longer exists, so the model steps back to 0. With one file left the counter
    // disappears.
    runTask(model->answerDelete(true));
    EXPECT_EQ(model->state().title, QStringLiteral("1.jpg"));
    EXPECT_TRUE(model->state().counter.isEmpty());

    // Deleting the only file closes.
    model->requestDelete();
    runTask(model->answerDelete(true));
    EXPECT_TRUE(model->state().closed);
    // One failed delete and three that worked; the declined question never reached the callback.
    EXPECT_EQ(deleted.size(), 4);
}

} // namespace
} // namespace orbvane
