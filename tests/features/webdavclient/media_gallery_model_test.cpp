// The remote gallery's state headless: the index rules, the counter and the
// arrows, the neighbours precached, keys, the delete of the current item,
// the stored fit, and how the proxy's start (or failure) sets the addresses.
#include "features/webdavclient/media_gallery_model.h"
#include "features/widgets/file_name_text.h"

#include "core/i18n/locale_tag.h"
#include "core/storage/app_preferences.h"
#include "core/storage/preference_store.h"
#include "core/webdav/webdav_exception.h"
#include "core/webdavclient/media_decrypt_proxy.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <deque>

namespace orbvane {
namespace {

using test::runTask;

// Sets only the address and the name and leaves the kind flags at their defaults, which the model
// treats as a raster picture. The address is built from the name, so a test can call photo() again
// with the same name to get the expected remote URL.
WebDavMediaItem photo(const char* name)
{
    return {.url = QStringLiteral("https://dav.example/p/") + QString::fromUtf8(name), .name = QString::fromUtf8(name)};
}

// Starts from photo(), so address and name follow the same pattern, then overwrites the four kind
// flags in the order video, text, HTML, SVG.
WebDavMediaItem kind(const char* name, bool video, bool text, bool html, bool svg)
{
    WebDavMediaItem item = photo(name);
    item.isVideo = video;
    item.isText = text;
    item.isHtml = html;
    item.isSvg = svg;
    return item;
}

// Stands in for a proxy start that fails. The co_return after the throw is never reached, but it
// makes the function a coroutine: the exception is then stored in the task and surfaces when the
// model awaits it. Without it the throw would leave the plain call itself.
QCoro::Task<std::unique_ptr<MediaDecryptProxy>> failingStart(MediaGalleryModel::Headers)
{
    throw WebDavException(QStringLiteral("no port"));
    co_return std::unique_ptr<MediaDecryptProxy>();
}

// Hands the model callbacks that only record what it asks for, so deletes and precache requests
// can be checked without a server. The callbacks capture the fixture, which therefore has to
// outlive each model; the tests keep their models in locals.
class MediaGalleryModelTest : public ::testing::Test {
protected:
    MediaGalleryModelTest() : _store(_dir.filePath(QStringLiteral("prefs.json"))), _prefs(_store) {}

    // Builds the model without starting it, for tests that look at the state before the proxy is
    // up or choose their own start function.
    std::unique_ptr<MediaGalleryModel> make(QList<WebDavMediaItem> items, int index, bool encrypted = false)
    {
        return std::make_unique<MediaGalleryModel>(
            std::move(items), index, MediaGalleryModel::Headers{{QStringLiteral("Authorization"), "Basic dTpw"}},
            encrypted,
            [this](WebDavMediaItem item) -> QCoro::Task<bool> {
                deleted.append(item.name);
                // An empty queue means the delete succeeds. Queued answers are used up one per
                // call, so {false} fails the next delete and later ones succeed again.
                const bool answer = deleteAnswers.empty() || deleteAnswers.front();
                if (!deleteAnswers.empty())
                    deleteAnswers.pop_front();
                co_return answer;
            },
            _prefs, _texts,
            [this](const QString& address, const MediaGalleryModel::Headers&) { precached.append(address); });
    }
    // Runs the default start to its end, so the returned model is ready and its items have their
    // final addresses.
    std::unique_ptr<MediaGalleryModel> started(QList<WebDavMediaItem> items, int index)
    {
        auto model = make(std::move(items), index);
        runTask(model->start());
        return model;
    }
    // Goes the user's way: the question has to be open before it is answered with yes. The
    // assertion leaves only this helper when it fails; the calling test carries on with its own
    // checks.
    void deleteCurrent(MediaGalleryModel& model)
    {
        model.requestDelete();
        ASSERT_TRUE(model.state().deleteQuestion.has_value());
        runTask(model.answerDelete(true));
    }

    QStringList deleted;
    // Collects addresses over all models of a test, in call order, so a test with two models
    // clears it in between.
    QStringList precached;
    std::deque<bool> deleteAnswers;
    AppPreferences& prefs() { return _prefs; }
    const AppLocalizations& texts() const { return _texts; }

private:
    // The declaration order matters: the store takes a path inside the directory and the
    // preferences work on the store, so each must be constructed before the next and destroyed
    // after it.
    test::TempDir _dir;
    PreferenceStore _store;
    AppPreferences _prefs;
    AppLocalizations _texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
};

// ---- index, counter and arrows

TEST_F(MediaGalleryModelTest, TheStartIndexIsClampedAndCounterAndArrowsFollowIt)
{
    // An initial index beyond either end is pulled to the nearest item: 9 of three items becomes
    // 2, and -4 becomes 0. The counter is one-based, so index 2 reads "3/3", and a single item
    // shows neither counter nor arrows.
    const struct {
        int items;
        int initial;
        int index;
        const char* counter;
        bool left, right;
    } cases[] = {
        {3, 0, 0, "1/3", false, true}, {3, 1, 1, "2/3", true, true},   {3, 2, 2, "3/3", true, false},
        {3, 9, 2, "3/3", true, false}, {3, -4, 0, "1/3", false, true}, {1, 0, 0, "", false, false},
        {1, 5, 0, "", false, false},   {2, 1, 1, "2/2", true, false},
    };
    for (const auto& c : cases) {
        QList<WebDavMediaItem> items;
        for (int i = 0; i < c.items; ++i)
            items.append(photo(QByteArray::number(i).append(".jpg").constData()));
        auto model = started(items, c.initial);
        const MediaGalleryView& view = model->state();
        const std::string at = std::to_string(c.items) + " items from " + std::to_string(c.initial);
        EXPECT_EQ(view.index, c.index) << at;
        EXPECT_EQ(view.title, items.at(c.index).name) << at;
        EXPECT_EQ(view.counter, QString::fromUtf8(c.counter)) << at;
        EXPECT_EQ(view.left, c.left) << at;
        EXPECT_EQ(view.right, c.right) << at;
    }
}

TEST_F(MediaGalleryModelTest, StepsStopAtTheEndsAndKeysDriveThem)
{
    auto model = started({photo("a.jpg"), photo("b.jpg"), photo("c.jpg")}, 0);
    // A step past either end answers nullopt and leaves the index alone; a step that works answers
    // the new index.
    EXPECT_EQ(model->go(-1), std::nullopt);
    EXPECT_EQ(model->go(+1), 1);
    EXPECT_TRUE(model->key(Qt::Key_Right, false));
    EXPECT_EQ(model->state().index, 2);
    EXPECT_EQ(model->go(+1), std::nullopt);
    EXPECT_FALSE(model->key(Qt::Key_Left, true)); // a held key does not repeat
    EXPECT_EQ(model->state().index, 2);
    EXPECT_TRUE(model->key(Qt::Key_Left, false));
    EXPECT_EQ(model->state().index, 1);
    // False tells the caller that the key was not used. The held arrow above gets the same answer,
    // although it is a key the gallery knows.
    EXPECT_FALSE(model->key(Qt::Key_A, false));
    EXPECT_TRUE(model->key(Qt::Key_Escape, false));
    EXPECT_TRUE(model->state().closed);
}

TEST_F(MediaGalleryModelTest, TapsHideAndShowBothArrows)
{
    auto model = started({photo("a.jpg"), photo("b.jpg"), photo("c.jpg")}, 1);
    model->tap();
    EXPECT_FALSE(model->state().controls);
    EXPECT_FALSE(model->state().left);
    EXPECT_FALSE(model->state().right);
    // Moves from the middle page to the last one, where the left arrow would be due. The next tap
    // brings back only that one, since the last page has nothing to its right.
    model->go(+1);
    EXPECT_FALSE(model->state().left); // hidden stays hidden on another page
    model->tap();
    EXPECT_TRUE(model->state().left);
    EXPECT_FALSE(model->state().right);
}

// ---- precache

TEST_F(MediaGalleryModelTest, OnlyRasterNeighboursArePrecachedAndOnlyOnceReady)
{
    const QList<WebDavMediaItem> items{
        kind("v.mp4", true, false, false, false), photo("a.jpg"),
        kind("t.txt", false, true, false, false), photo("b.png"),
        kind("d.svg", false, false, false, true), kind("w.html", false, false, true, false)};
    // Starts on the text at index 2, and the step below goes to b.png at 3 while no proxy exists
    // yet. The list is laid out so that each later stop has a different mix of neighbours.
    auto model = make(items, 2);
    EXPECT_FALSE(model->state().ready);
    model->go(+1);
    EXPECT_TRUE(precached.isEmpty()); // nothing before the proxy is up
    runTask(model->start());
    EXPECT_TRUE(model->state().ready);
    EXPECT_EQ(model->state().precached, (QList<int>{})); // a text and an SVG beside b.png
    model->go(-2);
    EXPECT_EQ(model->state().precached, (QList<int>{})); // a video and a text beside a.jpg
    // Now at index 0, whose only neighbour is a.jpg at 1. The list in the state describes the
    // current page alone and is replaced with each move.
    model->go(-1);
    EXPECT_EQ(model->state().precached, (QList<int>{1}));
    // Index 4 lies between b.png at 3 and the web page at 5, so only 3 qualifies. With a.jpg
    // before it, that makes the two recorded requests checked below.
    model->settle(4);
    EXPECT_EQ(model->state().precached, (QList<int>{3}));
    // The cache is asked through the proxy, never with remote addresses.
    ASSERT_EQ(precached.size(), 2);
    for (const QString& address : precached)
        EXPECT_TRUE(address.startsWith(QStringLiteral("http://127.0.0.1:"))) << address.toStdString();
}

// ---- addresses

TEST_F(MediaGalleryModelTest, ItemsReadThroughTheProxyOnceItStarted)
{
    auto model = make({photo("a.jpg"), photo("b.jpg")}, 0);
    // Before the start an item still has its remote address.
    EXPECT_EQ(model->addressOf(0), photo("a.jpg").url);
    runTask(model->start());
    const QUrl local(model->addressOf(1));
    EXPECT_EQ(local.host(), QStringLiteral("127.0.0.1"));
    // The local path carries the item's index, here 1, and not its name.
    EXPECT_EQ(local.path(), QStringLiteral("/m/1"));
    EXPECT_FALSE(model->state().blocked.has_value());
    model->close();
    EXPECT_TRUE(model->state().closed);
}

TEST_F(MediaGalleryModelTest, AFailedProxyReadsPlainServersDirectlyButBlocksEncryptedOnes)
{
    // Without encryption the server's own bytes can be shown, so a failed proxy only means remote
    // addresses. The neighbour is then precached from its remote URL.
    auto plain = make({photo("a.jpg"), photo("b.jpg")}, 0, false);
    runTask(plain->start(failingStart));
    EXPECT_TRUE(plain->state().ready);
    EXPECT_EQ(plain->addressOf(0), photo("a.jpg").url);
    EXPECT_FALSE(plain->state().blocked.has_value());
    EXPECT_EQ(precached, QStringList{photo("b.jpg").url});

    precached.clear();
    // An encrypted gallery has no such way round: it becomes ready but blocked, and the message
    // carries the text of the exception.
    auto sealed = make({photo("a.jpg"), photo("b.jpg")}, 0, true);
    runTask(sealed->start(failingStart));
    EXPECT_TRUE(sealed->state().ready);
    ASSERT_TRUE(sealed->state().blocked.has_value());
    EXPECT_TRUE(sealed->state().blocked->contains(QStringLiteral("no port")));
    EXPECT_TRUE(precached.isEmpty()); // not even a neighbour is fetched
}

TEST_F(MediaGalleryModelTest, AProxyReadyAfterTheGalleryClosedIsDisposed)
{
    auto model = make({photo("a.jpg")}, 0);
    // The task is kept and not run to its end, so the gallery can be closed while the start is
    // still waiting in its sleep.
    auto starting =
        model->start([](MediaGalleryModel::Headers headers) -> QCoro::Task<std::unique_ptr<MediaDecryptProxy>> {
            // Ready later, as in the background.
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            auto proxy = std::make_unique<MediaDecryptProxy>();
            auto binding = proxy->start(std::move(headers));
            // The proxy is handed over only after its own start has finished, so the model
            // receives a running proxy although it is closed by then.
            co_await binding;
            co_return proxy;
        });
    model->close();
    runTask(std::move(starting));
    EXPECT_TRUE(model->state().closed);
    EXPECT_FALSE(model->state().ready);
    // The remote address shows that the late proxy was not taken into use.
    EXPECT_EQ(model->addressOf(0), photo("a.jpg").url);
}

// ---- delete

TEST_F(MediaGalleryModelTest, DeletingFollowsTheIndexRules)
{
    {
        SCOPED_TRACE("the last of three, while current");
        auto model = started({photo("a.jpg"), photo("b.jpg"), photo("c.jpg")}, 2);
        deleteCurrent(*model);
        EXPECT_EQ(deleted, QStringList{QStringLiteral("c.jpg")});
        EXPECT_EQ(model->state().items.size(), 2);
        // Nothing follows the deleted item, so the index drops from 2 to 1 and the new last item
        // becomes current.
        EXPECT_EQ(model->state().index, 1);
        EXPECT_EQ(model->state().title, QStringLiteral("b.jpg"));
        EXPECT_EQ(model->state().counter, QStringLiteral("2/2"));
        EXPECT_FALSE(model->state().closed);
    }
    deleted.clear();
    {
        SCOPED_TRACE("the middle one");
        auto model = started({photo("a.jpg"), photo("b.jpg"), photo("c.jpg")}, 1);
        deleteCurrent(*model);
        // The index stays at 1 and the next item moves into that place, so c.jpg is shown without
        // a step.
        EXPECT_EQ(model->state().index, 1);
        EXPECT_EQ(model->state().title, QStringLiteral("c.jpg"));
    }
    {
        SCOPED_TRACE("a single item closes the gallery");
        auto model = started({photo("a.jpg")}, 0);
        EXPECT_TRUE(model->state().counter.isEmpty());
        deleteCurrent(*model);
        EXPECT_TRUE(model->state().closed);
        EXPECT_TRUE(model->state().items.isEmpty());
    }
    {
        SCOPED_TRACE("a failed delete changes nothing");
        auto model = started({photo("a.jpg"), photo("b.jpg")}, 1);
        // Queued before the delete because the callback reads its answer when it is called.
        deleteAnswers = {false};
        deleteCurrent(*model);
        EXPECT_EQ(model->state().items.size(), 2);
        EXPECT_EQ(model->state().index, 1);
    }
}

TEST_F(MediaGalleryModelTest, TheQuestionNamesTheItemAndNoStopsIt)
{
    auto model = started({photo("a.jpg"), photo("b.jpg")}, 0);
    EXPECT_TRUE(model->key(Qt::Key_F8, false));
    ASSERT_TRUE(model->state().deleteQuestion.has_value());
    // The name is expected in the form FileNameText::isolated gives it, so a plain comparison with
    // a.jpg inside the sentence would not do.
    EXPECT_EQ(*model->state().deleteQuestion, texts().fbDeleteConfirm(FileNameText::isolated(QStringLiteral("a.jpg"))));
    runTask(model->answerDelete(false));
    EXPECT_FALSE(model->state().deleteQuestion.has_value());
    EXPECT_TRUE(deleted.isEmpty());
    // After a no the question is gone and the delete callback was not called; the Delete key can
    // then raise the question again, just as F8 did.
    EXPECT_TRUE(model->key(Qt::Key_Delete, false));
    EXPECT_TRUE(model->state().deleteQuestion.has_value());
}

TEST_F(MediaGalleryModelTest, AChosenFitIsShownAndStoredButTheGalleryOpensWithFit)
{
    // Stores a value other than the default first, so that opening with fit shows that the stored
    // choice is not read back as the starting one.
    runTask(prefs().setPhotoFit(QStringLiteral("width")));
    auto model = started({photo("a.jpg")}, 0);
    EXPECT_EQ(model->state().fit, PhotoFit::fit);
    runTask(model->setFit(PhotoFit::height));
    EXPECT_EQ(model->state().fit, PhotoFit::height);
    EXPECT_EQ(prefs().photoFit(), QStringLiteral("height"));
}

} // namespace
} // namespace orbvane
