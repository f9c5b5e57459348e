/*
 * Checks how pages pushed over a destination page are shown, closed and reported back to the code
 * awaiting them. The first tests drive a PageStack on a bare QStackedWidget; the later ones go
 * through the whole frame, with its router, key handling and focus chain. In both, a page is
 * pushed, its task is turned into an Outcome that fills in when the page closes, an action
 * follows, and the shown page and the outcome are compared. Events are processed after an action,
 * so that work it queued has run before the checks.
 */
#include "core/storage/routing_repository.h"
#include "features/container/app_container.h"
#include "features/router/app_router.h"
#include "features/screens/page_stack.h"
#include "features/shell/app_shell.h"
#include "features/shell/root_view.h"
#include "features/shell/shell_services.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_icon_button.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"

#include <QApplication>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace orbvane;

namespace {

// What an awaited push() gave, once it completed.
struct Outcome {
    // Kept apart from value because a page closed without a result also leaves value empty; only
    // this flag tells that from a page still open.
    bool done = false;
    std::optional<QVariant> value;
};

// Both parameters are taken by value so that they live in the coroutine's frame: this function is
// still suspended long after its caller has returned.
QCoro::Task<void> record(QCoro::Task<std::optional<QVariant>> task, std::shared_ptr<Outcome> into)
{
    into->value = co_await std::move(task);
    into->done = true;
}

std::shared_ptr<Outcome> awaitPage(QCoro::Task<std::optional<QVariant>> task)
{
    auto outcome = std::make_shared<Outcome>();
    // The returned task is dropped on purpose. A QCoro coroutine starts at once and carries on
    // without its task object, and the shared pointer keeps the outcome alive for both sides.
    record(std::move(task), outcome);
    return outcome;
}

// A pushed page: an app bar (which gets the back arrow) over nothing.
QWidget* page(const QString& title)
{
    auto* page = new QWidget;
    // The bare stack's tests identify the shown page by object name, while the tests over the
    // whole frame read the title from the app bar.
    page->setObjectName(title);
    page->setWindowTitle(title);
    auto* column = new QVBoxLayout(page);
    column->addWidget(new AppBar(title, page));
    return page;
}

} // namespace

// Each step works on a stack over a destination page "D"; after it the
// shown page, the depth, and what each awaited page completed with.
TEST(PageStack, PushPopReplaceCompleteTheirAwaitedPages)
{
    struct Case {
        const char* name;
        // Runs after A and B have been pushed, so a case starts at depth 2 with B on top.
        std::function<void(PageStack&)> steps;
        QString shown;
        // Counts pushed pages only: with just the destination left, "D" is shown and the depth is
        // 0.
        int depth;
        // Page title → "pending", "none" or the popped value.
        QMap<QString, QString> outcomes;
    };
    const Case cases[] = {
        {"push shows the page on top", [](PageStack&) {}, "B", 2, {{"A", "pending"}, {"B", "pending"}}},
        {"pop with a value", [](PageStack& s) { s.pop(QVariant(42)); }, "A", 1, {{"A", "pending"}, {"B", "42"}}},
        {"pop without a value", [](PageStack& s) { s.pop(); }, "A", 1, {{"A", "pending"}, {"B", "none"}}},
        {"pop twice, then once more with nothing left",
         [](PageStack& s) {
             // Values go to the page being closed, so "b" completes B and "a" completes A. The
             // third pop finds only the destination and returns false.
             s.pop(QVariant("b"));
             s.pop(QVariant("a"));
             EXPECT_FALSE(s.pop());
         },
         "D",
         0,
         {{"A", "a"}, {"B", "b"}}},
        {"replace the top page",
         [](PageStack& s) { (void)s.replace(page("C")); },
         "C",
         2,
         {{"A", "pending"}, {"B", "none"}}},
        {"pop to the destination", [](PageStack& s) { s.popToDestination(); }, "D", 0, {{"A", "none"}, {"B", "none"}}},
        {"a page deleted by its own code",
         [](PageStack& s) { delete s.top(); },
         "A",
         1,
         {{"A", "pending"}, {"B", "none"}}},
        {"the back arrow pops the top page",
         [](PageStack& s) { s.top()->findChild<AppBar*>()->findChild<AppIconButton*>()->click(); },
         "A",
         1,
         {{"A", "pending"}, {"B", "none"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host and stack for each case, since the steps leave different depths behind. The
        // host is declared first so that it outlives the stack using it.
        QStackedWidget host;
        auto* destination = new QWidget;
        destination->setObjectName(QStringLiteral("D"));
        // The destination has to be in the host before the stack is made over it; the last check
        // of the loop expects it still at index 0.
        host.addWidget(destination);
        PageStack stack(host, QStringLiteral("Back"));
        QMap<QString, std::shared_ptr<Outcome>> outcomes;
        outcomes[QStringLiteral("A")] = awaitPage(stack.push(page(QStringLiteral("A"))));
        outcomes[QStringLiteral("B")] = awaitPage(stack.push(page(QStringLiteral("B"))));
        c.steps(stack);
        QCoreApplication::processEvents();
        EXPECT_EQ(host.currentWidget()->objectName(), c.shown);
        EXPECT_EQ(stack.depth(), c.depth);
        for (auto it = c.outcomes.begin(); it != c.outcomes.end(); ++it) {
            // Keys in a case must be "A" or "B", the two recorded pages: another key would make
            // QMap insert a null pointer, which is dereferenced here. That is why the page C of
            // the replace case is not listed.
            const Outcome& got = *outcomes[it.key()];
            // Three results from two fields: not done is "pending", done with a value is its text,
            // done without one is "none". Replacing B by C therefore reads "none" for B and
            // "pending" for A.
            const QString seen = !got.done   ? QStringLiteral("pending")
                                 : got.value ? got.value->toString()
                                             : QStringLiteral("none");
            EXPECT_EQ(seen, it.value()) << it.key().toStdString();
        }
        // The destination is never the stack's to delete.
        EXPECT_EQ(host.widget(0), destination);
    }
}

TEST(PageStack, PushedPagesGetABackArrowNamedForAssistiveTechnology)
{
    QStackedWidget host;
    host.addWidget(new QWidget);
    // A label that differs from the other test's shows that the arrow's accessible name is the
    // text given to the stack.
    PageStack stack(host, QStringLiteral("Назад"));
    (void)stack.push(page(QStringLiteral("A")));
    const auto* back = stack.top()->findChild<AppIconButton*>(QStringLiteral("appBarBack"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->accessibleName(), QStringLiteral("Назад"));
}

namespace {

// The whole frame over a container, with the pages the tests push.
class ShellPages : public ::testing::Test {
protected:
    ShellPages()
    {
        // Stored before the view is built, so that the frame starts with the notice already marked
        // as seen.
        test::runTask(app.services().routing().setDataNoticeSeen());
        view = std::make_unique<RootView>(app.container());
        view->resize(1200, 800);
        view->show();
        QCoreApplication::processEvents();
    }
    ~ShellPages() override
    {
        // The view uses the container inside app, so it goes first. Resetting it here, not leaving
        // it to member destruction, lets settle() run while app still exists.
        view.reset();
        test::settle();
    }

    AppShell& shell() { return *view->shell(); }
    AppRouter& router() { return app.container().shell().router(); }
    // Reads the pushed page on top, or the destination's own page when nothing is pushed, so both
    // need an AppBar.
    QString shownTitle() { return shell().topPage()->findChild<AppBar*>()->title(); }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&shell(), Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    }

    test::AppContainerFixture app;
    std::unique_ptr<RootView> view;
};

} // namespace

// Back, Escape and Alt+Left pop the newest page first; once none is left,
// Back goes on as the shell decides (home) and Escape does nothing.
TEST_F(ShellPages, BackKeysPopPushedPagesFirstThenNavigate)
{
    router().go(QStringLiteral("/settings"));
    // Read from the screen, so the later comparisons hold whatever the destination calls itself.
    const QString settings = shownTitle();
    auto first = awaitPage(shell().pages().push(page(QStringLiteral("First"))));
    auto second = awaitPage(shell().pages().push(page(QStringLiteral("Second"))));
    EXPECT_EQ(shownTitle(), "Second");
    EXPECT_EQ(view->windowTitle(), "Second — Halvora Connect VPN");

    key(Qt::Key_Escape);
    EXPECT_TRUE(second->done);
    EXPECT_EQ(shownTitle(), "First");
    key(Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(first->done);
    // Closing by key completes the awaited page without a value, as pop() without an argument
    // does.
    EXPECT_FALSE(first->value);
    EXPECT_EQ(shownTitle(), settings);
    EXPECT_EQ(view->windowTitle(), settings + " — Halvora Connect VPN");
    key(Qt::Key_Escape);
    EXPECT_EQ(router().location(), "/settings");
    key(Qt::Key_Back);
    EXPECT_EQ(router().location(), "/");
}

// Changing tab, or any navigation, closes what was pushed over the old
// destination.
TEST_F(ShellPages, NavigationPopsEveryPushedPage)
{
    // Two different locations, so the second round navigates away from /servers and is a real
    // change of destination too.
    for (const QString& location : {QStringLiteral("/servers"), QStringLiteral("/my-server")}) {
        SCOPED_TRACE(location.toStdString());
        auto pushed = awaitPage(shell().pages().push(page(QStringLiteral("Editor"))));
        shell().model().goTo(location);
        QCoreApplication::processEvents();
        EXPECT_TRUE(pushed->done);
        EXPECT_FALSE(pushed->value);
        EXPECT_EQ(shell().pages().depth(), 0);
        // With nothing pushed, the top page is the destination's page itself.
        EXPECT_EQ(shell().topPage(), shell().page());
    }
    auto linked = awaitPage(shell().pages().push(page(QStringLiteral("Editor"))));
    // The same rule when the router is driven directly, not through the shell's model, and with a
    // location that carries a query.
    router().go(QStringLiteral("/confirm-login?token=t"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(linked->done);
    EXPECT_EQ(shell().pages().depth(), 0);
}

// In a narrow window Tab goes through the page before the bottom bar under
// it, pushed pages included.
TEST_F(ShellPages, TabReadsThePageBeforeTheBottomBar)
{
    view->resize(400, 800);
    QCoreApplication::processEvents();
    (void)shell().pages().push(page(QStringLiteral("Editor")));
    QCoreApplication::processEvents();
    QWidget* back = shell().pages().top()->findChild<AppIconButton*>(QStringLiteral("appBarBack"));
    ASSERT_TRUE(back);
    QWidget* bar = shell().findChild<QWidget*>(QStringLiteral("bottomBar"));
    ASSERT_TRUE(bar);
    // -1 means not met yet. Steps are counted from 1, so the checks for a position above 0 fail if
    // either widget is missing from the chain.
    int backAt = -1;
    int barAt = -1;
    int step = 0;
    // Qt's focus chain is a ring, so the walk ends on coming back to the shell; the limit of 500
    // steps ends it if that does not happen.
    for (QWidget* next = shell().nextInFocusChain(); next != &shell() && step < 500; next = next->nextInFocusChain()) {
        ++step;
        if (next == back && backAt < 0)
            backAt = step;
        // The bar's first descendant in the chain counts, as that is where Tab would enter the
        // bar.
        if (bar->isAncestorOf(next) && barAt < 0)
            barAt = step;
    }
    ASSERT_GT(backAt, 0);
    ASSERT_GT(barAt, 0);
    EXPECT_LT(backAt, barAt);
}
