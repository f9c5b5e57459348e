#include "features/widgets/app_bottom_bar.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/navigation_item.h"
#include "features/widgets/navigation_rail.h"
#include "tests/support/screens/kit_stage.h"
#include "theme/theme_scope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace orbvane;
using orbvane::test::KitStage;

namespace {

QList<NavigationDestination> sevenDestinations()
{
    using Name = AppIcons::Name;
    return {
        {AppIcons::icon(Name::AwardBadge), QStringLiteral("Account")},
        {AppIcons::icon(Name::House), QStringLiteral("Home")},
        {AppIcons::icon(Name::SharedFolder), QStringLiteral("My folder")},
        {AppIcons::icon(Name::Cloud), QStringLiteral("Client")},
        {AppIcons::icon(Name::Tune), QStringLiteral("Quick settings")},
        {AppIcons::icon(Name::ServerRack), QStringLiteral("My server")},
        {AppIcons::icon(Name::Gear), QStringLiteral("Settings")},
    };
}

// Records the keys that views below it left unhandled.
class KeyCatcher : public QWidget {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

} // namespace

// --- bottom bar ---------------------------------------------------------

// A tap reports the destination and leaves the selection to the owner.
TEST(AppBottomBar, ReportsATapAndKeepsTheSelectionItWasGiven)
{
    KitStage stage(AppTheme::light(), QSize(400, 200));
    auto* bar = new AppBottomBar(&stage.page());
    bar->setDestinations(sevenDestinations());
    bar->setSelectedIndex(1);
    bar->show();
    QSignalSpy selected(bar, &AppBottomBar::destinationSelected);
    QTest::mouseClick(bar->item(2), Qt::LeftButton);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 2);
    EXPECT_EQ(bar->selectedIndex(), 1);
    EXPECT_TRUE(bar->item(1)->isSelected());
    EXPECT_FALSE(bar->item(2)->isSelected());

    // Keys: Return on a focused item taps it.
    bar->item(4)->setFocus();
    QTest::keyClick(bar->item(4), Qt::Key_Return);
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected.at(1).at(0).toInt(), 4);
}

TEST(AppBottomBar, SelectsNothingForAnIndexOutsideTheList)
{
    AppBottomBar bar;
    bar.setDestinations(sevenDestinations());
    for (const int index : {-1, 7, 100}) {
        bar.setSelectedIndex(3);
        bar.setSelectedIndex(index);
        EXPECT_EQ(bar.selectedIndex(), -1) << index;
        for (int i = 0; i < bar.count(); ++i) {
            EXPECT_FALSE(bar.item(i)->isSelected()) << index;
        }
    }
}

// Equal-width items in list order, right to left in a right-to-left layout.
TEST(AppBottomBar, LaysOutEqualItemsInTheDirectionOfTheLayout)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        KitStage stage(AppTheme::light(), QSize(420, 120));
        stage.window().setLayoutDirection(direction);
        auto* bar = new AppBottomBar;
        bar->setDestinations(sevenDestinations());
        auto* layout = new QVBoxLayout(&stage.page());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch();
        layout->addWidget(bar);
        QApplication::processEvents();
        const int width = bar->item(0)->width();
        for (int i = 1; i < bar->count(); ++i) {
            EXPECT_NEAR(bar->item(i)->width(), width, 1);
            const bool onward = bar->item(i)->x() > bar->item(i - 1)->x();
            EXPECT_EQ(onward, direction == Qt::LeftToRight) << i;
        }
    }
}

// The bar is a strip 64 high on the surface colour, with no divider: its
// top row is the surface colour from edge to edge.
TEST(AppBottomBar, IsAStripSixtyFourHighOnTheSurface)
{
    for (const AppTheme& theme : {AppTheme::light(), AppTheme::dark()}) {
        KitStage stage(theme, QSize(400, 200));
        auto* bar = new AppBottomBar;
        bar->setDestinations(sevenDestinations());
        auto* layout = new QVBoxLayout(&stage.page());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch();
        layout->addWidget(bar);
        QApplication::processEvents();
        EXPECT_EQ(bar->height(), 64);
        const QImage image = bar->grab().toImage();
        for (const int x : {0, bar->width() / 3, bar->width() - 1}) {
            EXPECT_EQ(image.pixelColor(x, 0).rgb(), theme.colors().surface.rgb()) << x;
        }
    }
}

// A label too long for its item ("Schnelleinstellungen" in a seven-item bar
// 400 wide, or in the rail) takes at most two lines and ends in an
// ellipsis; no line is wider than the item's label box.
TEST(NavigationItem, ElidesALabelThatDoesNotFit)
{
    struct Case {
        const char* where;
        QString label;
        TextRole role;
        int width;
        bool elided;
    };
    const AppTheme theme = AppTheme::light();
    const Case cases[] = {
        {"bar, one long word", QStringLiteral("Schnelleinstellungen"), TextRole::LabelMedium, 400 / 7 - 4, true},
        {"rail, one long word", QStringLiteral("Schnelleinstellungen"), TextRole::LabelMedium, 76, true},
        {"bar, a short label", QStringLiteral("Home"), TextRole::LabelMedium, 400 / 7 - 4, false},
        {"bar, more words than two lines hold", QStringLiteral("Der eigene Server zu Hause im Keller"),
         TextRole::LabelMedium, 400 / 7 - 4, true},
    };
    for (const Case& c : cases) {
        const QFont font = theme.font(c.role);
        const QStringList lines = NavigationItem::labelLinesFor(c.label, font, c.width);
        ASSERT_FALSE(lines.isEmpty()) << c.where;
        EXPECT_LE(lines.size(), 2) << c.where;
        for (const QString& line : lines) {
            EXPECT_LE(QFontMetrics(font).horizontalAdvance(line), c.width) << c.where << ": " << line.toStdString();
        }
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.elided) << c.where << ": " << lines.join('|').toStdString();
        if (!c.elided) {
            EXPECT_EQ(lines.join(' '), c.label) << c.where;
        }
    }
}

// In the bar the German label is drawn inside its item: no ink touches
// either side, where a cut label would run off.
TEST(AppBottomBar, KeepsALongLabelInsideItsItem)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        KitStage stage(AppTheme::light(), QSize(400, 160));
        stage.window().setLayoutDirection(direction);
        auto* bar = new AppBottomBar;
        auto destinations = sevenDestinations();
        destinations[4].label = QStringLiteral("Schnelleinstellungen");
        bar->setDestinations(destinations);
        bar->setSelectedIndex(4);
        auto* layout = new QVBoxLayout(&stage.page());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch();
        layout->addWidget(bar);
        stage.grab(direction == Qt::LeftToRight ? QStringLiteral("bottom-bar-german")
                                                : QStringLiteral("bottom-bar-german-rtl"));
        // The bar paints the surface under its items.
        const QImage image = bar->grab(bar->item(4)->geometry()).toImage();
        const QRgb surface = AppTheme::light().colors().surface.rgb();
        // Below the icon box, where the label goes.
        for (int y = 38; y < image.height(); ++y) {
            for (const int x : {0, 1, image.width() - 2, image.width() - 1}) {
                EXPECT_EQ(image.pixelColor(x, y).rgb(), surface) << x << "," << y;
            }
        }
    }
}

// Left and right arrows move focus along the bar (mirrored right to left);
// at either end the key goes on to the views around the bar.
TEST(AppBottomBar, MovesFocusWithArrowKeys)
{
    KitStage stage(AppTheme::light(), QSize(420, 120));
    auto* catcher = new KeyCatcher;
    auto* bar = new AppBottomBar(catcher);
    bar->setDestinations(sevenDestinations());
    (new QVBoxLayout(&stage.page()))->addWidget(catcher);
    QApplication::processEvents();
    bar->item(0)->setFocus();
    QTest::keyClick(bar->item(0), Qt::Key_Right);
    EXPECT_TRUE(bar->item(1)->hasFocus());
    QTest::keyClick(bar->item(1), Qt::Key_Left);
    QTest::keyClick(bar->item(0), Qt::Key_Left);
    EXPECT_TRUE(bar->item(0)->hasFocus());
    EXPECT_EQ(catcher->keys, QList<int>{Qt::Key_Left});

    bar->setLayoutDirection(Qt::RightToLeft);
    QTest::keyClick(bar->item(0), Qt::Key_Left);
    EXPECT_TRUE(bar->item(1)->hasFocus());
}

// --- navigation rail ------------------------------------------------------

// Compact: 80 wide with labels under the icons; extended: labels beside
// them, wider. Destinations sit in the vertical middle.
TEST(NavigationRail, CentresItsDestinationsCompactOrExtended)
{
    for (const bool extended : {false, true}) {
        KitStage stage(AppTheme::light(), QSize(800, 700));
        auto* rail = new NavigationRail;
        rail->setDestinations(sevenDestinations());
        rail->setExtended(extended);
        auto* layout = new QHBoxLayout(&stage.page());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(rail);
        layout->addStretch();
        QApplication::processEvents();
        EXPECT_EQ(rail->isExtended(), extended);
        if (extended) {
            EXPECT_GT(rail->width(), 200);
        } else {
            EXPECT_EQ(rail->width(), 80);
        }
        const int top = rail->item(0)->y();
        const int bottom = rail->height() - rail->item(6)->geometry().bottom() - 1;
        EXPECT_NEAR(top, bottom, 2);
        for (int i = 1; i < rail->count(); ++i) {
            EXPECT_GT(rail->item(i)->y(), rail->item(i - 1)->y());
        }
    }
}

// Up and down move along the rail; right is left to the shell (it moves
// focus to the content).
TEST(NavigationRail, MovesFocusUpAndDownAndPassesSidewaysKeysOn)
{
    KitStage stage(AppTheme::light(), QSize(400, 700));
    auto* catcher = new KeyCatcher;
    auto* rail = new NavigationRail(catcher);
    rail->setDestinations(sevenDestinations());
    (new QVBoxLayout(&stage.page()))->addWidget(catcher);
    QApplication::processEvents();
    rail->item(3)->setFocus();
    QTest::keyClick(rail->item(3), Qt::Key_Down);
    EXPECT_TRUE(rail->item(4)->hasFocus());
    QTest::keyClick(rail->item(4), Qt::Key_Up);
    QTest::keyClick(rail->item(3), Qt::Key_Up);
    EXPECT_TRUE(rail->item(2)->hasFocus());
    QTest::keyClick(rail->item(2), Qt::Key_Right);
    EXPECT_TRUE(rail->item(2)->hasFocus());
    EXPECT_EQ(catcher->keys, QList<int>{Qt::Key_Right});
}

// Extended, right to left: the icon and its indicator lead on the right,
// the label follows to their left.
TEST(NavigationRail, MirrorsExtendedItemsRightToLeft)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        KitStage stage(AppTheme::light(), QSize(400, 700));
        stage.window().setLayoutDirection(direction);
        auto* rail = new NavigationRail;
        rail->setDestinations(sevenDestinations());
        rail->setExtended(true);
        rail->setSelectedIndex(1);
        (new QHBoxLayout(&stage.page()))->addWidget(rail);
        const QImage image = stage.grab(direction == Qt::RightToLeft ? QStringLiteral("rail-extended-rtl")
                                                                     : QStringLiteral("rail-extended-ltr"));
        NavigationItem* item = rail->item(1);
        const QImage itemImage = item->grab().toImage();
        const QRgb indicator = stage.scope().theme().colors().secondaryContainer.rgb();
        // The indicator's edge, 14 pixels in from the item's leading side.
        const int leading = direction == Qt::LeftToRight ? 14 : item->width() - 15;
        const int trailing = item->width() - 1 - leading;
        EXPECT_EQ(itemImage.pixelColor(leading, item->height() / 2).rgb(), indicator);
        EXPECT_NE(itemImage.pixelColor(trailing, item->height() / 2).rgb(), indicator);
        // The label starts right beside the indicator, on its trailing side.
        const QRgb background = itemImage.pixelColor(trailing, 2).rgb();
        const int labelFrom = direction == Qt::LeftToRight ? 80 : item->width() - 120;
        int inked = 0;
        for (int x = labelFrom; x < labelFrom + 40; ++x) {
            for (int y = 0; y < item->height(); ++y) {
                inked += itemImage.pixelColor(x, y).rgb() != background ? 1 : 0;
            }
        }
        EXPECT_GT(inked, 20) << direction;
        EXPECT_FALSE(image.isNull());
    }
}

namespace {

// The rows of `image` between `from` and `to` (excluded) that hold ink of
// the labels and icons: opaque pixels far darker than the light background
// and its lines (the rail itself draws no background).
QList<int> inkedRows(const QImage& image, int from, int to)
{
    QList<int> rows;
    for (int y = from; y < to; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor color = image.pixelColor(x, y);
            if (color.alpha() > 128 && color.lightness() < 140) {
                rows.append(y);
                break;
            }
        }
    }
    return rows;
}

} // namespace

// A label that takes two lines in the compact rail still leaves clear air
// before the next destination's icon.
TEST(NavigationRail, ATwoLineLabelKeepsItsDistanceFromTheNextDestination)
{
    KitStage stage(AppTheme::light(), QSize(800, 700));
    auto* rail = new NavigationRail;
    auto destinations = sevenDestinations();
    destinations[4].label = QStringLiteral("Быстрые настройки");
    rail->setDestinations(destinations);
    auto* layout = new QHBoxLayout(&stage.page());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rail);
    layout->addStretch();
    stage.grab(QStringLiteral("rail-two-line-label"));
    const QImage image = rail->grab().toImage();
    const QRect twoLines = rail->item(4)->geometry();
    const QRect next = rail->item(5)->geometry();
    const QList<int> label = inkedRows(image, twoLines.top(), twoLines.bottom() + 1);
    const QList<int> icon = inkedRows(image, next.top(), next.bottom() + 1);
    ASSERT_FALSE(label.isEmpty());
    ASSERT_FALSE(icon.isEmpty());
    EXPECT_GE(icon.first() - label.last(), 32);
}

// A desktop set to larger text widens the rail rather than cutting a
// label's words: every word of every label fits its item, selected or not.
TEST(NavigationRail, KeepsItsLabelsWordsWholeWithALargerDesktopFont)
{
    const QFont desktop = QGuiApplication::font();
    QFont larger = desktop;
    larger.setPointSizeF(desktop.pointSizeF() * 1.5);
    QGuiApplication::setFont(larger);
    {
        KitStage stage(AppTheme::light(), QSize(800, 900));
        auto* rail = new NavigationRail;
        auto destinations = sevenDestinations();
        destinations[0].label = QStringLiteral("Subscription");
        rail->setDestinations(destinations);
        auto* layout = new QHBoxLayout(&stage.page());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(rail);
        layout->addStretch();
        QApplication::processEvents();
        QFont bold = ThemeScope::of(rail).font(TextRole::LabelMedium);
        bold.setWeight(QFont::DemiBold);
        for (int i = 0; i < rail->count(); ++i) {
            const QString label = destinations[i].label;
            const QStringList lines = NavigationItem::labelLinesFor(label, bold, rail->item(i)->width() - 4);
            EXPECT_EQ(lines.join(u' '), label) << label.toStdString();
        }
    }
    QGuiApplication::setFont(desktop);
}

TEST(NavigationRail, ReportsATap)
{
    KitStage stage(AppTheme::dark(), QSize(400, 700));
    auto* rail = new NavigationRail(&stage.page());
    rail->setDestinations(sevenDestinations());
    rail->show();
    QSignalSpy selected(rail, &NavigationRail::destinationSelected);
    QTest::mouseClick(rail->item(6), Qt::LeftButton);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 6);
}

// The three ways of navigating, in both brightnesses, for the eye.
TEST(NavigationScreenshots, BarRailAndExtendedRail)
{
    for (const AppTheme& theme : {AppTheme::light(), AppTheme::dark()}) {
        {
            KitStage stage(theme, QSize(400, 160));
            auto* bar = new AppBottomBar;
            bar->setDestinations(sevenDestinations());
            bar->setSelectedIndex(1);
            auto* layout = new QVBoxLayout(&stage.page());
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addStretch();
            layout->addWidget(bar);
            QApplication::processEvents();
            bar->item(2)->setFocus();
            EXPECT_FALSE(stage.grab(QStringLiteral("bottom-bar")).isNull());
        }
        for (const bool extended : {false, true}) {
            KitStage stage(theme, QSize(extended ? 360 : 200, 640));
            auto* rail = new NavigationRail;
            rail->setDestinations(sevenDestinations());
            rail->setExtended(extended);
            rail->setSelectedIndex(6);
            auto* layout = new QHBoxLayout(&stage.page());
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(rail);
            layout->addStretch();
            EXPECT_FALSE(stage.grab(extended ? QStringLiteral("rail-extended") : QStringLiteral("rail")).isNull());
        }
    }
}
