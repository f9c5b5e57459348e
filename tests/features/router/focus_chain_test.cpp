// Every route walked as a keyboard and screen-reader user walks it: each
// stop Tab lands on has a name, Tab reaches every control once before it
// comes back to where it started, what the page says is named, and Escape
// closes the page when it was pushed over another.
#include "features/router/route_match.h"
#include "features/screens/page_stack.h"
#include "features/screens/route_page.h"
#include "features/shell/app_shell.h"
#include "features/shell/root_view.h"
#include "tests/features/router/route_cases.h"
#include "tests/support/screens/screen_stage.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

QString accessibleNameOf(QWidget* widget)
{
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    return node ? node->text(QAccessible::Name) : QString();
}

QString describe(const QWidget* widget)
{
    return QString::fromLatin1(widget->metaObject()->className()) + "#" + widget->objectName();
}

// The controls Tab should reach: shown, enabled, taking focus from Tab, and
// not standing in for another (a focus proxy's owner is skipped by Qt).
QList<QWidget*> tabStopsOf(QWidget& window)
{
    QList<QWidget*> stops;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
            widget->focusProxy() == nullptr)
            stops.append(widget);
    }
    return stops;
}

void pressOnFocused(QWidget& fallback, Qt::Key key)
{
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : &fallback, key);
}

// What Tab does on a page: the stops in the order it lands on them, from
// the one focused when the page shows (when Tab stops there too), until a
// stop comes round again.
struct TabWalk {
    QList<QWidget*> stops;
    // The stop that came round again (none: the focus went nowhere).
    QWidget* repeated = nullptr;
};

TabWalk walkWithTab(test::ScreenStage& stage, QWidget& view)
{
    TabWalk walk;
    if (QWidget* start = QApplication::focusWidget(); start && (start->focusPolicy() & Qt::TabFocus))
        walk.stops.append(start);
    for (int step = 0; step < 200; ++step) {
        pressOnFocused(view, Qt::Key_Tab);
        stage.settle();
        QWidget* focused = QApplication::focusWidget();
        if (!focused)
            break;
        if (walk.stops.contains(focused)) {
            walk.repeated = focused;
            break;
        }
        walk.stops.append(focused);
    }
    return walk;
}

class EveryRoute : public ::testing::TestWithParam<AppRoute> {
protected:
    RootView& open(const QString& location)
    {
        stage.runner().script("appLog", test::FakeRunnerAnswer::reply({}));
        if (const auto fixture = test::fixtureOf(GetParam()))
            stage.seed(*fixture);
        RootView& view = stage.open(location, {.width = 1200, .height = 800, .language = QStringLiteral("en")});
        view.activateWindow();
        stage.settle();
        return view;
    }

    test::ScreenStage stage;
};

TEST_P(EveryRoute, TabReachesEveryControlOnceAndEachStopHasAName)
{
    RootView& view = open(test::locationOf(GetParam()));
    const TabWalk walk = walkWithTab(stage, view);

    QStringList unnamed;
    for (QWidget* stop : walk.stops) {
        if (accessibleNameOf(stop).isEmpty())
            unnamed.append(describe(stop));
    }
    EXPECT_TRUE(unnamed.isEmpty()) << "unnamed stops: " << unnamed.join(", ").toStdString();

    ASSERT_FALSE(walk.stops.isEmpty());
    EXPECT_EQ(walk.repeated, walk.stops.first())
        << "Tab went round " << (walk.repeated ? describe(walk.repeated) : QStringLiteral("nowhere")).toStdString()
        << " after " << walk.stops.size() << " stops instead of coming back to the first";
    QStringList unreached;
    for (QWidget* stop : tabStopsOf(view)) {
        if (!walk.stops.contains(stop))
            unreached.append(describe(stop));
    }
    EXPECT_TRUE(unreached.isEmpty()) << "never reached: " << unreached.join(", ").toStdString();
}

TEST_P(EveryRoute, WhatThePageSaysIsNamed)
{
    open(test::locationOf(GetParam()));
    QStringList unnamed;
    for (const ScreenItem& item : stage.texts()) {
        if (item.name.isEmpty())
            unnamed.append(item.role + ": " + item.text);
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
}

// The route's page pushed over the home page, as a list opens its editor:
// Escape, wherever the focus is, takes it away again.
TEST_P(EveryRoute, EscapeClosesThePageWhenPushed)
{
    RootView& view = open(QStringLiteral("/"));
    AppShell* shell = view.shell();
    ASSERT_NE(shell, nullptr);
    auto pushing = pushRoute(shell->screenContext(), test::locationOf(GetParam()));
    stage.settle();
    ASSERT_EQ(shell->pages().depth(), 1);
    pressOnFocused(view, Qt::Key_Escape);
    stage.settle();
    EXPECT_EQ(shell->pages().depth(), 0) << "focus on "
                                         << (QApplication::focusWidget() ? describe(QApplication::focusWidget())
                                                                         : QStringLiteral("nothing"))
                                                .toStdString();
}

INSTANTIATE_TEST_SUITE_P(Routes, EveryRoute, ::testing::ValuesIn(appRoutes()), test::routeCaseName);

} // namespace
} // namespace orbvane
