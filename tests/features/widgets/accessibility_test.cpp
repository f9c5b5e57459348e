/*
 * Reads the widget kit through Qt's accessibility layer, as a screen reader would, and works it
 * through the same layer. The tests lay widgets out on a stage, let pending events run, fetch the
 * accessible interfaces and compare them with what is expected. A table of expectations covers the
 * static facts, while signal spies show that an accessible action has the effect of a real tap.
 * The interfaces are tied to their widgets, so they are read while the stage is still alive.
 */
#include "features/widgets/alert_dialog.h"
#include "features/widgets/app_bottom_bar.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/circular_progress.h"
#include "features/widgets/dialog_card.h"
#include "features/widgets/linear_progress.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/navigation_rail.h"
#include "features/widgets/segmented_selector.h"
#include "features/widgets/switch_tile.h"
#include "tests/support/screens/kit_stage.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <functional>
#include <string>

using namespace orbvane;
using orbvane::test::KitStage;

namespace {

// Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. A null
// therefore reaches the caller, and expectAll checks for it again. Qt owns the interface, so
// callers must not delete it.
QAccessibleInterface* accessible(QObject* object)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(iface, nullptr);
    return iface;
}

// One row of the table. The state is a predicate rather than a fixed value, so that a row can name
// just the flags it cares about.
struct Expectation {
    // Printed with a failure, as the checks share the same lines for every row.
    std::string what;
    QAccessibleInterface* iface;
    QAccessible::Role role;
    QString name;
    std::function<bool(QAccessible::State)> state;
    // The value interface's reading, where the control has one.
    std::optional<int> value = std::nullopt;
};

// For rows whose state does not matter.
bool any(QAccessible::State)
{
    return true;
}

// Checks the rows in order. A null interface ends this function at that row, leaving the later
// rows unchecked, but the calling test goes on.
void expectAll(const std::vector<Expectation>& table)
{
    for (const Expectation& e : table) {
        ASSERT_NE(e.iface, nullptr) << e.what;
        EXPECT_EQ(e.iface->role(), e.role) << e.what;
        EXPECT_EQ(e.iface->text(QAccessible::Name), e.name) << e.what;
        EXPECT_TRUE(e.state(e.iface->state())) << e.what;
        // Tests whether a reading was given, not whether it is non-zero: the busy bar's expected 0
        // is compared like any other.
        if (e.value) {
            QAccessibleValueInterface* value = e.iface->valueInterface();
            ASSERT_NE(value, nullptr) << e.what;
            EXPECT_EQ(value->currentValue().toInt(), *e.value) << e.what;
            EXPECT_EQ(value->minimumValue().toInt(), 0) << e.what;
        }
    }
}

// The order matters: the navigation test refers to these by index, 0 for Account, 1 for Home and 2
// for Settings.
QList<NavigationDestination> threeDestinations()
{
    using Name = AppIcons::Name;
    return {
        {AppIcons::icon(Name::AwardBadge), QStringLiteral("Account")},
        {AppIcons::icon(Name::House), QStringLiteral("Home")},
        {AppIcons::icon(Name::Gear), QStringLiteral("Settings")},
    };
}

} // namespace

// What a screen reader learns of each control of the kit: its role, its
// name, its state and, for progress, its value.
TEST(KitAccessibility, ControlsTellTheirRoleNameStateAndValue)
{
    KitStage stage(AppTheme::light(), QSize(400, 600));
    auto* layout = new QVBoxLayout(&stage.page());
    auto* tile = new ListTile(QStringLiteral("Servers"), QStringLiteral("Three added"));
    auto* switchTile = new SwitchTile(QStringLiteral("Kill switch"));
    switchTile->setChecked(true);
    auto* offTile = new SwitchTile(QStringLiteral("Start at login"));
    auto* selector = new SegmentedSelector({QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("System")});
    selector->setAccessibleName(QStringLiteral("Theme"));
    // Picks the middle option, so that the table can tell a marked option from unmarked ones on
    // both sides.
    selector->setSelectedIndex(1);
    // Without a name of its own a selector is named by its choices.
    auto* tabs = new SegmentedSelector({QStringLiteral("Manual"), QStringLiteral("Import")});
    auto* bar = new LinearProgress;
    // Progress is set as a fraction and read as a whole percentage: 0.42 here gives 42, and 0.9 on
    // the ring gives 90.
    bar->setValue(0.42);
    // Gets no value at all, which makes it the progress of unknown amount.
    auto* busy = new LinearProgress;
    auto* ring = new CircularProgress;
    ring->setValue(0.9);
    auto* iconButton = new AppIconButton(AppIcons::icon(AppIcons::Name::Gear), QStringLiteral("Settings"));
    auto* card = new DialogCard(QStringLiteral("Add a server"));
    // The element type is spelled out because the pointers are of different classes and have no
    // common type to deduce.
    for (QWidget* w : std::initializer_list<QWidget*>{tile, switchTile, offTile, selector, tabs, bar, busy, ring,
                                                      iconButton, card}) {
        layout->addWidget(w);
    }
    QApplication::processEvents();
    // Changed after the button was made with "Settings": the table expects the new text, so the
    // accessible name must follow the tooltip and not keep the first one.
    iconButton->setToolTip(QStringLiteral("Open the settings"));

    QAccessibleInterface* options = accessible(selector);
    // Fatal, because the table below takes children 0 to 2 without checking the count again.
    ASSERT_EQ(options->childCount(), 3);
    // Both predicates also ask for checkable, so a control that does not report itself as
    // checkable fails either way instead of passing as unchecked.
    const auto checked = [](QAccessible::State s) { return s.checkable && s.checked; };
    const auto unchecked = [](QAccessible::State s) { return s.checkable && !s.checked; };
    expectAll({
        {"list tile", accessible(tile), QAccessible::ListItem, QStringLiteral("Servers"), any},
        {"switch tile on", accessible(switchTile), QAccessible::CheckBox, QStringLiteral("Kill switch"), checked},
        {"switch tile off", accessible(offTile), QAccessible::CheckBox, QStringLiteral("Start at login"), unchecked},
        {"selector", options, QAccessible::Grouping, QStringLiteral("Theme"), any},
        {"option 0", options->child(0), QAccessible::RadioButton, QStringLiteral("Light"), unchecked},
        {"option 1", options->child(1), QAccessible::RadioButton, QStringLiteral("Dark"),
         [](QAccessible::State s) { return s.checked && s.selected; }},
        {"option 2", options->child(2), QAccessible::RadioButton, QStringLiteral("System"), unchecked},
        {"unnamed selector", accessible(tabs), QAccessible::Grouping, QStringLiteral("Manual / Import"), any},
        {"linear progress", accessible(bar), QAccessible::ProgressBar, QString(), any, 42},
        {"unknown progress", accessible(busy), QAccessible::ProgressBar, QString(), any, 0},
        {"circular progress", accessible(ring), QAccessible::ProgressBar, QString(), any, 90},
        {"icon button", accessible(iconButton), QAccessible::Button, QStringLiteral("Open the settings"), any},
        {"dialog card", accessible(card), QAccessible::Dialog, QStringLiteral("Add a server"), any},
    });
    // The second line of the tile is told as its description and stays out of its name.
    EXPECT_EQ(accessible(tile)->text(QAccessible::Description), QStringLiteral("Three added"));
    EXPECT_EQ(accessible(bar)->text(QAccessible::Value), QStringLiteral("42%"));
    // A progress of unknown amount has an empty range, as a busy indicator.
    EXPECT_EQ(accessible(busy)->valueInterface()->maximumValue().toInt(), 0);
    // Set against the busy bar's maximum of 0: a known progress runs from 0 to 100.
    EXPECT_EQ(accessible(bar)->valueInterface()->maximumValue().toInt(), 100);
    // Looking up a child and asking for its index must lead back to the same number.
    EXPECT_EQ(options->indexOfChild(options->child(2)), 2);
}

// Pressing through the accessibility layer does what a tap does.
TEST(KitAccessibility, PressActionsActLikeATap)
{
    KitStage stage;
    auto* layout = new QVBoxLayout(&stage.page());
    auto* tile = new ListTile(QStringLiteral("Servers"));
    auto* switchTile = new SwitchTile(QStringLiteral("Kill switch"));
    auto* selector = new SegmentedSelector({QStringLiteral("A"), QStringLiteral("B")});
    layout->addWidget(tile);
    layout->addWidget(switchTile);
    layout->addWidget(selector);
    QApplication::processEvents();

    // The spies are set up before the action, as they record only what is emitted after that.
    QSignalSpy tapped(tile, &ListTile::clicked);
    QAccessibleActionInterface* tileActions = accessible(tile)->actionInterface();
    ASSERT_NE(tileActions, nullptr);
    // The press must also be announced in the list of actions, since assistive tools offer what
    // they find there.
    ASSERT_TRUE(tileActions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    tileActions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tapped.count(), 1);

    QSignalSpy toggled(switchTile, &SwitchTile::toggled);
    QAccessibleActionInterface* switchActions = accessible(switchTile)->actionInterface();
    ASSERT_NE(switchActions, nullptr);
    // A switch is worked with the toggle action where the tile takes a press. It starts off, so
    // one toggle leaves it on.
    switchActions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(switchTile->isChecked());
    EXPECT_TRUE(accessible(switchTile)->state().checked);
    // Exactly one signal: the change must not be reported a second time by the accessible path.
    EXPECT_EQ(toggled.count(), 1);

    QSignalSpy chosen(selector, &SegmentedSelector::selectionChanged);
    // The options are reached as children of the selector's interface, and each takes its own
    // press.
    QAccessibleInterface* option = accessible(selector)->child(1);
    ASSERT_NE(option->actionInterface(), nullptr);
    option->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(selector->selectedIndex(), 1);
    EXPECT_EQ(chosen.count(), 1);
    // The interface fetched before the press must tell the new state, not the one it had when it
    // was fetched.
    EXPECT_TRUE(option->state().checked);
}

// The bar and the rail are lists of page tabs; the selected tab is marked,
// and the mark moves with the selection.
TEST(KitAccessibility, NavigationDestinationsArePageTabsWithTheSelectedOneMarked)
{
    KitStage stage(AppTheme::dark(), QSize(600, 400));
    auto* layout = new QVBoxLayout(&stage.page());
    auto* rail = new NavigationRail;
    auto* bar = new AppBottomBar;
    // Both are cast to their common base so that the braced list has one element type, and the
    // same checks then cover rail and bar.
    for (NavigationView* view : {static_cast<NavigationView*>(rail), static_cast<NavigationView*>(bar)}) {
        view->setDestinations(threeDestinations());
        view->setSelectedIndex(1);
        layout->addWidget(view);
    }
    QApplication::processEvents();
    for (NavigationView* view : {static_cast<NavigationView*>(rail), static_cast<NavigationView*>(bar)}) {
        EXPECT_EQ(accessible(view)->role(), QAccessible::PageTabList);
        // Three flags have to agree for a tab, so a mark that reaches only one of them is caught.
        const auto selected = [](QAccessible::State s) { return s.selectable && s.selected && s.checked; };
        const auto other = [](QAccessible::State s) { return s.selectable && !s.selected && !s.checked; };
        expectAll({
            {"Account", accessible(view->item(0)), QAccessible::PageTab, QStringLiteral("Account"), other},
            {"Home", accessible(view->item(1)), QAccessible::PageTab, QStringLiteral("Home"), selected},
            {"Settings", accessible(view->item(2)), QAccessible::PageTab, QStringLiteral("Settings"), other},
        });
        // Moves the mark from Home to Settings; the old tab has to lose it as well as the new one
        // gain it.
        view->setSelectedIndex(2);
        EXPECT_TRUE(accessible(view->item(2))->state().selected);
        EXPECT_FALSE(accessible(view->item(1))->state().selected);
        // Made after the index was set from code, so that only the press below can be counted.
        QSignalSpy tapped(view, &NavigationView::destinationSelected);
        accessible(view->item(0))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        ASSERT_EQ(tapped.count(), 1);
        // The first argument of the first signal is the index of the pressed tab, 0 for Account.
        EXPECT_EQ(tapped.at(0).at(0).toInt(), 0);
    }
}

// A dialog is announced as a dialog under its title.
TEST(KitAccessibility, DialogsAreAnnouncedUnderTheirTitle)
{
    KitStage stage;
    stage.window().show();
    auto* dialog = new AlertDialog(&stage.page(), {QStringLiteral("Delete server?"), QStringLiteral("It goes."),
                                                   QStringLiteral("Cancel"), QStringLiteral("Delete")});
    // Returns while the dialog is still up, so its interface can be read in the lines that follow.
    dialog->open();
    QAccessibleInterface* iface = accessible(dialog);
    EXPECT_EQ(iface->role(), QAccessible::Dialog);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Delete server?"));
    // Ends the dialog before the stage that holds its parent page is torn down.
    dialog->finish();
}
