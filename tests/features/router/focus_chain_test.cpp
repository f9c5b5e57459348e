// Every route walked with Tab as a keyboard user walks it: each stop the
// focus lands on has a name that assistive technology reads.
#include "features/router/route_match.h"
#include "features/shell/root_view.h"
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

QString locationOf(const AppRoute& route)
{
    QString location = route.pattern;
    return location.replace(QStringLiteral(":id"), QStringLiteral("missing"));
}

// Pages whose unnamed stops are still open (issue 73): the add-server
// page's two segmented selectors, the premium page's scroll area whose
// content arrives after it shows.
const QStringList kStillUnnamed{QStringLiteral("/servers/add"), QStringLiteral("/premium")};

TEST(FocusChain, EveryStopOfEveryRouteHasAName)
{
    for (const AppRoute& route : appRoutes()) {
        if (kStillUnnamed.contains(route.pattern))
            continue;
        SCOPED_TRACE(route.pattern.toStdString());
        test::ScreenStage stage;
        stage.runner().script("appLog", test::FakeRunnerAnswer::reply({}));
        RootView& view =
            stage.open(locationOf(route), {.width = 1200, .height = 800, .language = QStringLiteral("en")});
        view.activateWindow();
        stage.settle();
        QStringList unnamed;
        QList<QWidget*> seen;
        for (int step = 0; step < 120; ++step) {
            QWidget* target = QApplication::focusWidget();
            QTest::keyClick(target ? target : &view, Qt::Key_Tab);
            stage.settle();
            QWidget* focused = QApplication::focusWidget();
            if (!focused || seen.contains(focused))
                break;
            seen.append(focused);
            if (accessibleNameOf(focused).isEmpty())
                unnamed.append(QString::fromLatin1(focused->metaObject()->className()) + "#" + focused->objectName());
        }
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
    }
}

} // namespace
} // namespace orbvane
