// Every route in a narrow window on a desktop set to larger text: the page
// grows with the font and still fits the window across; nothing stands out
// past its edge where nobody can scroll to it.
#include "features/router/route_match.h"
#include "features/shell/root_view.h"
#include "tests/features/router/route_cases.h"
#include "tests/support/screens/screen_stage.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScopeGuard>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

constexpr double kLargerText = 1.5;
constexpr int kNarrowWidth = 400;

// Inside a view that scrolls sideways (a log's long lines): there a wide
// widget is reached by scrolling.
bool scrollsSideways(const QWidget& widget)
{
    for (const QWidget* up = widget.parentWidget(); up; up = up->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(up);
        if (area && area->horizontalScrollBar()->isVisible())
            return true;
    }
    return false;
}

// Shown widgets that reach past the window's start or end edge.
QStringList outsideTheWindow(QWidget& window)
{
    QStringList outside;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->width() == 0 || scrollsSideways(*widget))
            continue;
        const QRect shown(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        if (shown.left() < 0 || shown.right() >= window.width())
            outside.append(QStringLiteral("%1#%2 %3..%4")
                               .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                               .arg(shown.left())
                               .arg(shown.right()));
    }
    return outside;
}

class EveryRouteInLargerText : public ::testing::TestWithParam<AppRoute> {};

TEST_P(EveryRouteInLargerText, FitsANarrowWindowAcross)
{
    const QFont desktop = QApplication::font();
    const auto restore = qScopeGuard([desktop] { QApplication::setFont(desktop); });
    QFont larger = desktop;
    if (larger.pointSizeF() > 0)
        larger.setPointSizeF(larger.pointSizeF() * kLargerText);
    else
        larger.setPixelSize(qRound(larger.pixelSize() * kLargerText));
    QApplication::setFont(larger);

    test::ScreenStage stage;
    stage.runner().script("appLog", test::FakeRunnerAnswer::reply({}));
    if (const auto fixture = test::fixtureOf(GetParam()))
        stage.seed(*fixture);
    RootView& view = stage.open(test::locationOf(GetParam()),
                                {.width = kNarrowWidth, .height = 800, .language = QStringLiteral("en")});
    stage.settle();
    EXPECT_EQ(view.width(), kNarrowWidth) << "the page made the window wider";
    const QStringList outside = outsideTheWindow(view);
    EXPECT_TRUE(outside.isEmpty()) << outside.join(QStringLiteral(", ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Routes, EveryRouteInLargerText, ::testing::ValuesIn(appRoutes()), test::routeCaseName);

} // namespace
} // namespace orbvane
