// The settings page's frame: the list ends at its last row, and the window's
// scroll bars and tooltips are drawn in the theme, light and dark.
#include "features/settings/settings_screen.h"
#include "features/shell/root_view.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/scroll_bar_style.h"
#include "tests/support/screens/screen_stage.h"
#include "theme/theme_scope.h"

#include <QApplication>
#include <QHelpEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QToolTip>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// The bool parameter is the dark flag handed to the stage, so the tests here run once per theme.
class SettingsPageLookTest : public ::testing::TestWithParam<bool> {
protected:
    test::ScreenStage stage;

    // Returns null when the stage shows no settings page, which is why callers assert the pointer
    // before using it. It may be called again on the same stage to reopen the page at another
    // width.
    SettingsScreen* open(int width)
    {
        stage.runner().script("appLog", test::FakeRunnerAnswer::reply({}));
        stage.open("/settings", {.width = width, .height = 800, .dark = GetParam(), .language = QStringLiteral("en")});
        stage.settle();
        return stage.view().findChild<SettingsScreen*>();
    }
};

TEST_P(SettingsPageLookTest, TheListEndsAtItsLastRow)
{
    for (const int width : {400, 1200}) {
        SCOPED_TRACE(width);
        SettingsScreen* page = open(width);
        ASSERT_TRUE(page);
        auto* scroll = page->findChild<QScrollArea*>();
        ASSERT_TRUE(scroll);
        QWidget* content = scroll->widget();
        int bottom = 0;
        // Finds the lowest row edge in the content's own coordinates. Hidden rows are left out,
        // since their geometry says nothing about where the visible list ends.
        for (ListTile* tile : content->findChildren<ListTile*>()) {
            if (tile->isVisibleTo(content))
                bottom = std::max(bottom, tile->mapTo(content, QPoint(0, tile->height())).y());
        }
        // With no visible row, bottom would stay 0 and the padding check below would measure the
        // whole content.
        ASSERT_GT(bottom, 0);
        // The page's bottom padding, no more.
        EXPECT_LE(content->height() - bottom, 32);
        // This equality needs content taller than the viewport: a shorter page would give a
        // negative difference, while the bar's maximum would be 0.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), content->height() - scroll->viewport()->height());
    }
}

TEST_P(SettingsPageLookTest, ScrollBarsAreThinWithoutArrowsInTheThemesColours)
{
    SettingsScreen* page = open(400);
    ASSERT_TRUE(page);
    QScrollBar* bar = page->findChild<QScrollArea*>()->verticalScrollBar();
    ASSERT_TRUE(qobject_cast<ScrollBarStyle*>(bar->style()));
    EXPECT_EQ(bar->sizeHint().width(), ScrollBarStyle::extent);
    // QScrollBar's own initStyleOption is protected, so the option is filled by hand from the
    // bar's public values.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.pageStep = bar->pageStep();
    option.rect = bar->rect();
    // An empty rectangle leaves an arrow no room to be drawn or clicked, and the groove can then
    // take the full bar.
    for (const QStyle::SubControl arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
        EXPECT_TRUE(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar).isEmpty());
    EXPECT_EQ(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar),
              bar->rect());
    stage.grab(GetParam() ? "settings-scroll-bar-dark" : "settings-scroll-bar-light");
}

TEST_P(SettingsPageLookTest, TooltipsTakeTheThemesInverseSurface)
{
    SettingsScreen* page = open(400);
    ASSERT_TRUE(page);
    auto* tile = page->findChild<ListTile*>();
    ASSERT_TRUE(tile);
    tile->setToolTip(QStringLiteral("A tip"));
    // The event carries one point twice, in the tile's coordinates and on the screen. sendEvent
    // delivers it before returning, so the tooltip palette can be read straight away.
    QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), tile->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(tile, &help);
    const ColorScheme& colors = ThemeScope::of(tile).colors();
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), colors.inverseSurface);
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipText), colors.inverseOnSurface);
    // Tooltips are shared by the whole application, so this one is dismissed rather than left to
    // the next test.
    QToolTip::hideText();
}

// The generator turns false into "Light" and true into "Dark", giving test names that end in the
// theme instead of an index.
INSTANTIATE_TEST_SUITE_P(LightAndDark, SettingsPageLookTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

} // namespace
} // namespace orbvane
