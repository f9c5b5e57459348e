/*
 * Takes AsyncValueView through the states of an AsyncValue and checks which page is up, what error
 * text it reports and that its retry buttons ask for a retry. The fixture's show() hands over a
 * value together with a test for emptiness and a fallback message, then processes events so that
 * the checks read a settled page. Pages and parts are found by object name, so renaming one in the
 * widget breaks these tests. One view lives through a whole test, and each new value therefore
 * also tests the change from the one before.
 */
#include "core/i18n/locale_tag.h"
#include "core/util/app_error.h"
#include "features/widgets/app_button.h"
#include "features/widgets/async_value_view.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/screens/kit_stage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <stdexcept>

using namespace orbvane;
using orbvane::test::KitStage;

namespace {

using Names = QStringList;
using Value = AsyncValue<Names>;

// An error with a message of its own, which the view is expected to show word for word. It is
// wrapped without being thrown.
std::exception_ptr offline()
{
    return std::make_exception_ptr(AppError(QStringLiteral("No network connection")));
}

// Stands in for errors that are not an AppError: the case with runtime_error("EIO") has to show
// this text and not "EIO".
const QString kFallback = QStringLiteral("Could not load the list");

class AsyncValueViewTest : public testing::Test {
protected:
    AsyncValueViewTest() : _l10n(lookupAppLocalizations(LocaleTag::parse(QStringLiteral("en"))))
    {
        // Neither widget is deleted by the fixture. Adding the view to the page's layout makes it
        // a child of the page, so it goes when the page does.
        _content = new QLabel(QStringLiteral("the list"));
        _view = new AsyncValueView(_content, _l10n);
        _view->setEmptyState(AppIcons::Name::Folder, QStringLiteral("No files yet"),
                             QStringLiteral("Files you add appear here"));
        (new QVBoxLayout(&_stage.page()))->addWidget(_view);
        QApplication::processEvents();
    }
    QString pageName() const { return _view->currentPage()->objectName(); }
    // Looks for a descendant of this type and object name at any depth and returns null if there
    // is none.
    template <typename T>
    T* part(const char* name) const
    {
        return _view->findChild<T*>(QString::fromLatin1(name));
    }
    // The view learns what counts as empty only from the function passed here, so it needs no
    // knowledge of the value's type.
    void show(const Value& value)
    {
        _view->setValue(
            value, [](const Names& names) { return names.isEmpty(); }, kFallback);
        QApplication::processEvents();
    }

    KitStage _stage;
    AppLocalizations _l10n;
    QLabel* _content;
    AsyncValueView* _view;
};

} // namespace

// What matters is whether a value is still held and has rows. Value::loading(two) keeps the Data
// page and counts as refreshing, while Value::loading(Names{}) has nothing worth keeping and shows
// the Loading page. Errors split the same way: over two names the content stays, over an empty
// list the Error page takes its place.
TEST_F(AsyncValueViewTest, ShowsOnePageForEachStateOfTheValue)
{
    const Names two{QStringLiteral("a"), QStringLiteral("b")};
    const struct {
        const char* name;
        Value value;
        AsyncValueView::Phase phase;
        const char* page;
        bool refreshing;
        // Left as {} where errorText() has to be empty.
        QString error;
    } cases[] = {
        {"first load", Value::loading(), AsyncValueView::Phase::Loading, "asyncLoading", false, {}},
        {"data", Value::data(two), AsyncValueView::Phase::Data, "asyncData", false, {}},
        {"no rows", Value::data({}), AsyncValueView::Phase::Empty, "asyncEmpty", false, {}},
        {"reload over data", Value::loading(two), AsyncValueView::Phase::Data, "asyncData", true, {}},
        {"reload of an empty value",
         Value::loading(Names{}),
         AsyncValueView::Phase::Loading,
         "asyncLoading",
         false,
         {}},
        {"first load failed", Value::error(offline()), AsyncValueView::Phase::Error, "asyncError", false,
         QStringLiteral("No network connection")},
        {"failure without a message of its own", Value::error(std::make_exception_ptr(std::runtime_error("EIO"))),
         AsyncValueView::Phase::Error, "asyncError", false, kFallback},
        {"reload failed over data", Value::error(offline(), two), AsyncValueView::Phase::Data, "asyncData", false,
         QStringLiteral("No network connection")},
        {"reload of an empty value failed", Value::error(offline(), Names{}), AsyncValueView::Phase::Error,
         "asyncError", false, QStringLiteral("No network connection")},
    };
    // The same view takes the cases in turn, so anything left over shows up. The refreshing flag
    // set by "reload over data", for one, has to be off again in the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.value);
        EXPECT_EQ(_view->phase(), c.phase);
        EXPECT_EQ(pageName(), QString::fromLatin1(c.page));
        EXPECT_EQ(_view->isRefreshing(), c.refreshing);
        EXPECT_EQ(_view->errorText(), c.error);
        EXPECT_EQ(_content->isVisible(), c.phase == AsyncValueView::Phase::Data);
        // Over data, a failed reload is a line above the content.
        EXPECT_EQ(part<QWidget>("asyncStaleError")->isVisible(),
                  c.phase == AsyncValueView::Phase::Data && !c.error.isEmpty());
    }
}

TEST_F(AsyncValueViewTest, BothRetryButtonsAskForARetryInTheCataloguesWords)
{
    QSignalSpy retry(_view, &AsyncValueView::retryRequested);
    show(Value::error(offline()));
    auto* button = part<AppButton>("asyncRetry");
    // Stops the test here if the button is missing, since the lines below use the pointer.
    ASSERT_NE(button, nullptr);
    // Compared with the catalogue's own entry and not with a literal, so a change of wording there
    // does not break the test.
    EXPECT_EQ(button->text(), _l10n.premiumRetry());
    EXPECT_EQ(button->accessibleName(), _l10n.premiumRetry());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(retry.count(), 1);
    // The same failure with a name still held brings back the content, and the line above it has a
    // retry button of its own.
    show(Value::error(offline(), Names{QStringLiteral("a")}));
    auto* inline_ = part<AppButton>("asyncStaleRetry");
    ASSERT_TRUE(inline_->isVisible());
    QTest::mouseClick(inline_, Qt::LeftButton);
    // Both buttons report through the one signal, so the count goes on from 1.
    EXPECT_EQ(retry.count(), 2);
}

TEST_F(AsyncValueViewTest, TheEmptyStateShowsItsTitleAndSubtitle)
{
    show(Value::data({}));
    EXPECT_EQ(part<QLabel>("asyncEmptyTitle")->text(), QStringLiteral("No files yet"));
    EXPECT_TRUE(part<QLabel>("asyncEmptySubtitle")->isVisible());
    // Changed while the empty page is up, with no new value set. Without a subtitle the label has
    // to be hidden, not just left blank.
    _view->setEmptyState(AppIcons::Name::Search, QStringLiteral("Nothing found"));
    EXPECT_FALSE(part<QLabel>("asyncEmptySubtitle")->isVisible());
    EXPECT_FALSE(_stage.grab(QStringLiteral("async-empty")).isNull());
}
