/*
 * Exercises the control kit in three ways: by grabbing a widget and reading its pixels, by sending
 * mouse and key events and counting signals, and by comparing sizes and positions. Most tests put
 * the control on the page of a KitStage, which brings the theme, and let layout and events settle
 * before they measure. Expected colours are taken from the theme's scheme, so a new palette needs
 * no change here. The snack bar runs on a manual clock, where time passes only when a test
 * advances it. One test lays most of the controls out on a single page and grabs it in both
 * themes.
 */
#include "core/util/clock.h"
#include "core/util/manual_timer_source.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_card.h"
#include "features/widgets/app_drop_down.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_switch.h"
#include "features/widgets/button_row.h"
#include "features/widgets/circular_progress.h"
#include "features/widgets/heading_label.h"
#include "features/widgets/linear_progress.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/segmented_selector.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/switch_tile.h"
#include "tests/support/screens/kit_stage.h"
#include "theme/theme_scope.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace orbvane;
using orbvane::test::KitStage;

namespace {

// Paints the widget into an image and reads one pixel. The callers give their buttons an empty
// label, so the centre shows the fill and not a letter.
QColor pixelAtCentre(QWidget* widget, QPoint offset = {})
{
    return widget->grab().toImage().pixelColor(widget->rect().center() + offset);
}

} // namespace

// --- buttons --------------------------------------------------------------

// Each kind takes its colours from the scheme: filled on primary, tonal on
// the secondary container, outlined and text on nothing.
TEST(AppButton, FillsEachKindFromTheScheme)
{
    // Both themes are tried, since a colour fixed in the widget could happen to match one of them.
    for (const AppTheme& theme : {AppTheme::light(), AppTheme::dark()}) {
        KitStage stage(theme);
        auto* layout = new QVBoxLayout(&stage.page());
        auto* filled = new AppButton(AppButton::Kind::Filled, QString());
        auto* tonal = new AppButton(AppButton::Kind::Tonal, QString());
        for (AppButton* button : {filled, tonal}) {
            // With no label the natural width would be small, so a fixed one leaves plenty of
            // plain fill around the centre.
            button->setFixedWidth(120);
            layout->addWidget(button);
        }
        QApplication::processEvents();
        // Compared through rgb() because two QColor values can differ in how they store a colour
        // and still look the same.
        EXPECT_EQ(pixelAtCentre(filled).rgb(), theme.colors().primary.rgb());
        EXPECT_EQ(pixelAtCentre(tonal).rgb(), theme.colors().secondaryContainer.rgb());
        EXPECT_EQ(filled->height(), 40);
    }
}

// A destructive action takes the error colours in place of its kind's:
// filled on the error colour, tonal on the error container, outlined and
// text in the error colour. Disabled, it fades like any other.
TEST(AppButton, DestructiveTakesTheErrorColours)
{
    for (const AppTheme& theme : {AppTheme::light(), AppTheme::dark()}) {
        const ColorScheme& colors = theme.colors();
        KitStage stage(theme);
        auto* layout = new QVBoxLayout(&stage.page());
        QList<AppButton*> buttons;
        // The order matters: the checks below use the index, with 0 filled, 1 tonal, 2 outlined
        // and 3 text.
        for (const AppButton::Kind kind :
             {AppButton::Kind::Filled, AppButton::Kind::Tonal, AppButton::Kind::Outlined, AppButton::Kind::Text}) {
            auto* button = new AppButton(kind, QString());
            button->setDestructive(true);
            button->setFixedWidth(120);
            layout->addWidget(button);
            buttons.append(button);
        }
        QApplication::processEvents();
        EXPECT_TRUE(buttons[0]->isDestructive());
        EXPECT_EQ(pixelAtCentre(buttons[0]).rgb(), colors.error.rgb());
        EXPECT_EQ(buttons[0]->contentColor(), colors.onError);
        EXPECT_EQ(pixelAtCentre(buttons[1]).rgb(), colors.errorContainer.rgb());
        EXPECT_EQ(buttons[1]->contentColor(), colors.onErrorContainer);
        // These two kinds have no fill to read a pixel from, so only the colour of their content
        // is checked.
        EXPECT_EQ(buttons[2]->contentColor(), colors.error);
        EXPECT_EQ(buttons[3]->contentColor(), colors.error);
        buttons[0]->setEnabled(false);
        // Checks only that the colour is no longer the full error colour, not how far it fades.
        // Grabbing paints the button anew, so no events need processing first.
        EXPECT_NE(pixelAtCentre(buttons[0]).rgb(), colors.error.rgb());
    }
}

TEST(AppButton, ClicksWithMouseReturnAndSpaceButNotWhenDisabled)
{
    KitStage stage;
    auto* button = new AppButton(AppButton::Kind::Outlined, AppIcons::icon(AppIcons::Name::Power),
                                 QStringLiteral("Connect"), &stage.page());
    // No layout holds this button, so it has to be given its size by hand.
    button->resize(button->sizeHint());
    button->show();
    QSignalSpy clicked(button, &AppButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Space);
    // One click each from the mouse, Return and Space.
    EXPECT_EQ(clicked.count(), 3);
    button->setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 3);
}

// Busy puts a small spinner in the icon's place, in the label's colour.
TEST(AppButton, ShowsASpinnerWhileBusy)
{
    KitStage stage;
    auto* button = new AppButton(AppButton::Kind::Filled, QStringLiteral("Connecting…"), &stage.page());
    button->resize(button->sizeHint());
    // The spinner is there only while the button is busy, so an idle button has no such child at
    // all.
    EXPECT_EQ(button->findChild<CircularProgress*>(), nullptr);
    button->setBusy(true);
    auto* spinner = button->findChild<CircularProgress*>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->size(), QSize(18, 18));
    // The spinner's geometry is in the button's own coordinates, so this says that it lies wholly
    // inside.
    EXPECT_TRUE(button->rect().contains(spinner->geometry()));
    button->setBusy(false);
    // No events are processed after setBusy(false), so the spinner has to be gone from the
    // children by the time that call returns.
    EXPECT_EQ(button->findChild<CircularProgress*>(), nullptr);
}

// Two buttons share a row while both keep their whole label, and stand one
// under the other, each as wide as the row, once they no longer fit.
TEST(ButtonRow, StacksWhenTheLabelsNoLongerFitSideBySide)
{
    KitStage stage(AppTheme::light(), QSize(600, 300));
    auto* row = new ButtonRow(&stage.page());
    auto* create = new AppButton(AppButton::Kind::Outlined, QStringLiteral("Create account"));
    auto* signIn = new AppButton(AppButton::Kind::Outlined, QStringLiteral("Sign in / code"));
    row->addButton(create);
    row->addButton(signIn);
    // Side by side both buttons are as wide as the wider one needs, with 8 pixels between them. If
    // the labels asked for 130 and 120, that would be 2 × 130 + 8 = 268, and the loop would try
    // 308 and 228.
    const int sideBySide = 2 * std::max(create->sizeHint().width(), signIn->sizeHint().width()) + 8;
    row->show();
    for (const int width : {sideBySide + 40, sideBySide - 40}) {
        row->resize(width, 120);
        // Lays the row out at once, so the positions read below belong to the new width.
        row->layout()->activate();
        QApplication::processEvents();
        const bool stacked = width < sideBySide;
        EXPECT_EQ(row->isStacked(), stacked) << width;
        // Stacked, the first button lies above the second. Side by side neither is higher, so the
        // comparison is false.
        EXPECT_EQ(create->y() < signIn->y(), stacked) << width;
        EXPECT_GE(create->width(), create->sizeHint().width()) << width;
        EXPECT_GE(signIn->width(), signIn->sizeHint().width()) << width;
    }
    // If the row asked for the side-by-side width as its minimum, a layout around it could never
    // make it narrow enough to stack.
    EXPECT_LT(row->minimumSizeHint().width(), sideBySide);
}

// A wide bar shows its wide actions and a narrow one their short stand-ins;
// a bar that is wide now still asks only for the narrow bar's width, so a
// window can narrow past the wide actions at once.
TEST(AppBar, WideActionsShowOnlyInAWideBarAndAskNoMinimumWidth)
{
    // The stage is wider than the widest bar tried below, which is 40 pixels over the limit.
    KitStage stage(AppTheme::light(), QSize(AppBar::kWideWidth + 100, 300));
    auto* bar = new AppBar(QStringLiteral("My folder"), &stage.page());
    bar->addAction(new AppIconButton(AppIcons::icon(AppIcons::Name::Link), QStringLiteral("Share")));
    auto* labelled = new AppButton(AppButton::Kind::Text, AppIcons::icon(AppIcons::Name::FolderOpen),
                                   QStringLiteral("Open folder in the file manager"));
    auto* icon = new AppIconButton(AppIcons::icon(AppIcons::Name::FolderOpen), QStringLiteral("Open folder"));
    auto* extra = new AppIconButton(AppIcons::icon(AppIcons::Name::BubbleChart), QStringLiteral("Floating button"));
    bar->addAction(labelled, AppBar::Room::wide);
    bar->addAction(icon, AppBar::Room::narrow);
    // This action has no narrow counterpart, so a narrow bar simply goes without it.
    bar->addAction(extra, AppBar::Room::wide);
    bar->show();
    bar->resize(AppBar::kWideWidth - 40, bar->height());
    QApplication::processEvents();
    // Measured while the bar is narrow, as the value that the wide bar has to report too.
    const int narrowMinimum = bar->minimumSizeHint().width();
    for (const int width : {AppBar::kWideWidth + 40, AppBar::kWideWidth - 40}) {
        bar->resize(width, bar->height());
        QApplication::processEvents();
        // The two widths lie 40 pixels on either side of the limit. The wide one comes first, so
        // the second round also covers narrowing a bar that was wide.
        const bool wide = width >= AppBar::kWideWidth;
        EXPECT_EQ(labelled->isVisible(), wide) << width;
        EXPECT_EQ(extra->isVisible(), wide) << width;
        EXPECT_EQ(icon->isVisible(), !wide) << width;
        EXPECT_EQ(bar->minimumSizeHint().width(), narrowMinimum) << width;
    }
}

// --- tiles and switch -----------------------------------------------------

TEST(SwitchTile, FlipsOnATapAnywhereAndReportsOnlyUserChanges)
{
    KitStage stage;
    auto* tile = new SwitchTile(QStringLiteral("Kill switch"), QStringLiteral("Block traffic without VPN"));
    (new QVBoxLayout(&stage.page()))->addWidget(tile);
    QApplication::processEvents();
    QSignalSpy toggled(tile, &SwitchTile::toggled);
    // Set by the program, so the state changes but no signal follows.
    tile->setChecked(true);
    EXPECT_TRUE(tile->isChecked());
    EXPECT_EQ(toggled.count(), 0);
    // Near the leading edge, well away from the switch itself.
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(30, tile->height() / 2));
    EXPECT_FALSE(tile->isChecked());
    // A click on the switch has to flip the state once. If the tile also took it as a tap, the two
    // flips would cancel out.
    QTest::mouseClick(tile->switchButton(), Qt::LeftButton);
    EXPECT_TRUE(tile->isChecked());
    tile->setFocus();
    QTest::keyClick(tile, Qt::Key_Space);
    EXPECT_FALSE(tile->isChecked());
    // Three changes by the user, to off, on and off again. The setChecked() call at the start is
    // not among them.
    ASSERT_EQ(toggled.count(), 3);
    EXPECT_EQ(toggled.at(0).at(0).toBool(), false);
    EXPECT_EQ(toggled.at(1).at(0).toBool(), true);
    EXPECT_GE(tile->height(), 72);
}

// The thumb sits at the trailing end when on: the right, or the left in a
// right-to-left layout.
TEST(AppSwitch, PutsTheThumbAtTheTrailingEndWhenOn)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        KitStage stage;
        // Set on the window before the switch is created, and child widgets take the direction
        // over from there.
        stage.window().setLayoutDirection(direction);
        auto* toggle = new AppSwitch(&stage.page());
        toggle->show();
        // The picture is taken straight after this call, so the thumb has to be at its end
        // already, without waiting for any movement to finish.
        toggle->setChecked(true);
        const QImage image = toggle->grab().toImage();
        const QColor thumb = stage.scope().theme().colors().onPrimary;
        // Sixteen pixels in from the trailing edge: width - 16 from left to right, 16 from right
        // to left.
        const int trailingX = direction == Qt::LeftToRight ? toggle->width() - 16 : 16;
        EXPECT_EQ(image.pixelColor(trailingX, 16).rgb(), thumb.rgb());
        // The mirrored point at the other end must not show the thumb's colour, which rules out a
        // track painted in that colour throughout.
        EXPECT_NE(image.pixelColor(toggle->width() - trailingX, 16).rgb(), thumb.rgb());
    }
}

TEST(ListTile, ReportsTapsUnlessNotTappable)
{
    KitStage stage;
    auto* tile = new ListTile(QStringLiteral("Servers"));
    tile->setLeadingIcon(AppIcons::icon(AppIcons::Name::ServerRack));
    (new QVBoxLayout(&stage.page()))->addWidget(tile);
    QApplication::processEvents();
    EXPECT_EQ(tile->height(), 56);
    QSignalSpy clicked(tile, &ListTile::clicked);
    QTest::mouseClick(tile, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    // Besides ignoring clicks, a tile that cannot be tapped gives up the keyboard focus, so
    // tabbing does not stop at it.
    tile->setTappable(false);
    QTest::mouseClick(tile, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(tile->focusPolicy(), Qt::NoFocus);
}

// --- segmented selector ---------------------------------------------------

TEST(SegmentedSelector, ChoosesByTapAndArrowsAndPassesArrowsOnAtTheEnds)
{
    KitStage stage;
    auto* selector = new SegmentedSelector({QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")});
    (new QVBoxLayout(&stage.page()))->addWidget(selector);
    QApplication::processEvents();
    QSignalSpy changed(selector, &SegmentedSelector::selectionChanged);
    // Taps the third segment, index 2. Left then steps back to index 1, which makes two reported
    // changes.
    QTest::mouseClick(selector, Qt::LeftButton, {}, selector->segmentRect(2).center());
    EXPECT_EQ(selector->selectedIndex(), 2);
    selector->setFocus();
    QTest::keyClick(selector, Qt::Key_Left);
    EXPECT_EQ(selector->selectedIndex(), 1);
    ASSERT_EQ(changed.count(), 2);
    // A selection made by the program moves the index but is not reported, so the count below
    // stays at 2.
    selector->setSelectedIndex(0);
    EXPECT_EQ(changed.count(), 2);

    // Right to left, the first segment is on the right and Left moves on.
    selector->setLayoutDirection(Qt::RightToLeft);
    EXPECT_GT(selector->segmentRect(0).x(), selector->segmentRect(2).x());
    // The events are built by hand, unlike the key click above, so that isAccepted() can be read
    // after delivery.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(selector, &left);
    EXPECT_EQ(selector->selectedIndex(), 1);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(selector, &right);
    // The first Right went from index 1 to 0. This one finds no segment further on, so the index
    // stays at 0 and the event has to be left unaccepted, which lets a parent widget use the key.
    QApplication::sendEvent(selector, &right);
    EXPECT_EQ(selector->selectedIndex(), 0);
    EXPECT_FALSE(right.isAccepted());
}

// --- snack bar ------------------------------------------------------------

class SnackBarTest : public ::testing::Test {
protected:
    // Members are built in the order written here, and each later one uses earlier ones: the
    // timers need the clock, the host needs the page and the timers. They are destroyed in
    // reverse, so the stage goes while the timers still exist.
    ManualClock clock;
    ManualTimerSource timers{clock};
    KitStage stage{AppTheme::light(), QSize(400, 600)};
    SnackBarHost* host = new SnackBarHost(stage.page(), timers);
};

// One message at a time: a new one replaces the old at once and gets its
// own four seconds.
TEST_F(SnackBarTest, ReplacesTheMessageOnScreenAndHidesAfterFourSeconds)
{
    host->showMessage(QStringLiteral("Server saved"));
    EXPECT_EQ(host->currentMessage(), QStringLiteral("Server saved"));
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height. On a
    // page 600 high it is 583, which leaves rows 584 to 599, a gap of 16 pixels.
    EXPECT_EQ(host->geometry().bottom(), stage.page().height() - 17);
    // The first message would run out at 4000 ms and is replaced at 3000. At 6000 the second is
    // still up, so the first one's timeout must no longer count, and at 7000, 3000 plus its own
    // 4000, it goes.
    timers.advance(3000);
    host->showMessage(QStringLiteral("Copied"));
    EXPECT_EQ(host->currentMessage(), QStringLiteral("Copied"));
    timers.advance(3000);
    EXPECT_EQ(host->currentMessage(), QStringLiteral("Copied"));
    timers.advance(1000);
    // An empty text means that no message is showing.
    EXPECT_EQ(host->currentMessage(), QString());
    EXPECT_TRUE(host->isHidden());
}

// The message reads in the inverse of the page's colours, also after the
// theme changed under it.
TEST_F(SnackBarTest, FollowsAThemeChange)
{
    host->showMessage(QStringLiteral("Copied"));
    auto* text = host->findChild<QLabel*>(QStringLiteral("snackBarText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->palette().color(QPalette::WindowText), AppTheme::light().colors().inverseOnSurface);
    // No new message is shown after this, so the label that is already up has to take on the new
    // colours by itself.
    stage.scope().setTheme(AppTheme::dark());
    EXPECT_EQ(text->palette().color(QPalette::WindowText), AppTheme::dark().colors().inverseOnSurface);
}

TEST_F(SnackBarTest, RunsItsActionOnceAndGoes)
{
    int runs = 0;
    // The action only counts its runs, so running it twice would show.
    host->showMessage(QStringLiteral("Deleted"), QStringLiteral("Undo"), [&runs] { ++runs; });
    auto* action = host->findChild<AppButton*>(QStringLiteral("snackBarAction"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Undo"));
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(host->isHidden());
    // Lets the whole display time pass after the click. A timeout still waiting from showMessage()
    // must not run the action a second time.
    timers.advance(SnackBarHost::displayMs);
    EXPECT_EQ(runs, 1);
}

// --- progress -------------------------------------------------------------

TEST(LinearProgress, FillsItsFractionFromTheLeadingEdge)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        KitStage stage;
        stage.window().setLayoutDirection(direction);
        auto* bar = new LinearProgress(&stage.page());
        bar->resize(200, 4);
        bar->show();
        bar->setValue(0.25);
        const QImage image = bar->grab().toImage();
        const QRgb primary = stage.scope().theme().colors().primary.rgb();
        // A quarter of 200 pixels is 50, so x = 25 is the middle of the filled part from left to
        // right, and 175 from right to left, where the fill covers 150 to 200. The mirrored point
        // is in the empty part.
        const int inside = direction == Qt::LeftToRight ? 25 : 175;
        EXPECT_EQ(image.pixelColor(inside, 2).rgb(), primary);
        EXPECT_NE(image.pixelColor(200 - inside, 2).rgb(), primary);
        // Values above 1 are cut down to 1.0, a full bar.
        bar->setValue(7.0);
        EXPECT_EQ(bar->value(), 1.0);
    }
}

// --- screenshots ----------------------------------------------------------

TEST(ControlScreenshots, EveryControlOnThePage)
{
    // Checks only that a picture comes out. How the controls look in it is left to the eye.
    for (const AppTheme& theme : {AppTheme::light(), AppTheme::dark()}) {
        // This clock is never advanced, so the snack bar cannot time out before the page is
        // grabbed.
        ManualClock clock;
        ManualTimerSource timers(clock);
        KitStage stage(theme, QSize(420, 900));
        auto* layout = new QVBoxLayout(&stage.page());
        // The page itself has no margins, so the bar reaches both edges. The body below it brings
        // its own.
        layout->setContentsMargins(0, 0, 0, 0);
        auto* bar = new AppBar(QStringLiteral("Settings"));
        bar->showBackButton(QStringLiteral("Back"));
        bar->addAction(new AppIconButton(AppIcons::icon(AppIcons::Name::Gear), QStringLiteral("More")));
        layout->addWidget(bar);
        auto* body = new QVBoxLayout;
        body->setContentsMargins(16, 0, 16, 16);
        body->setSpacing(12);
        layout->addLayout(body);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(
            new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::Power), QStringLiteral("Connect")));
        buttons->addWidget(new AppButton(AppButton::Kind::Tonal, QStringLiteral("Tonal")));
        buttons->addStretch();
        body->addLayout(buttons);
        auto* plainButtons = new QHBoxLayout;
        plainButtons->addWidget(new AppButton(AppButton::Kind::Outlined, QStringLiteral("Outlined")));
        plainButtons->addWidget(new AppButton(AppButton::Kind::Text, QStringLiteral("Text")));
        plainButtons->addStretch();
        body->addLayout(plainButtons);
        auto* busy = new AppButton(AppButton::Kind::Filled, QStringLiteral("Connecting…"));
        busy->setBusy(true);
        auto* disabled = new AppButton(AppButton::Kind::Filled, QStringLiteral("Disabled"));
        disabled->setEnabled(false);
        auto* moreButtons = new QHBoxLayout;
        moreButtons->addWidget(busy);
        moreButtons->addWidget(disabled);
        moreButtons->addStretch();
        body->addLayout(moreButtons);
        auto* card = new AppCard;
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(0, 8, 0, 8);
        auto* tile = new ListTile(QStringLiteral("Servers"), QStringLiteral("3 servers"));
        tile->setLeadingIcon(AppIcons::icon(AppIcons::Name::ServerRack));
        cardLayout->addWidget(tile);
        auto* on = new SwitchTile(QStringLiteral("Kill switch"), QStringLiteral("Block traffic without VPN"));
        on->setLeadingIcon(AppIcons::icon(AppIcons::Name::Power));
        on->setChecked(true);
        cardLayout->addWidget(on);
        cardLayout->addWidget(new SwitchTile(QStringLiteral("Start with the system")));
        body->addWidget(card);
        auto* selector =
            new SegmentedSelector({QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")});
        selector->setSelectedIndex(1);
        body->addWidget(selector);
        auto* dropDown = new AppDropDown;
        dropDown->addItems({QStringLiteral("English"), QStringLiteral("Русский"), QStringLiteral("العربية")});
        body->addWidget(dropDown);
        auto* progress = new QHBoxLayout;
        // Each kind of progress appears twice, once with a value and once with none set, so the
        // page shows both looks.
        auto* known = new CircularProgress;
        known->setValue(0.7);
        progress->addWidget(known);
        progress->addWidget(new CircularProgress);
        auto* linear = new LinearProgress;
        linear->setValue(0.4);
        // The stretch gives the linear bar all the width that the two circles leave.
        progress->addWidget(linear, 1);
        body->addLayout(progress);
        body->addWidget(new LinearProgress);
        body->addWidget(new QLabel(QStringLiteral("A plain label takes the theme's text colour.")));
        body->addStretch();
        // The host is given the page but is not added to its layout, so it takes no room from the
        // column of controls.
        auto* snack = new SnackBarHost(stage.page(), timers);
        snack->showMessage(QStringLiteral("Server saved: relay-2.example.org"), QStringLiteral("Undo"));
        EXPECT_FALSE(stage.grab(QStringLiteral("controls")).isNull());
    }
}

// --- bar titles -------------------------------------------------------------

// A right-to-left bar draws a Latin title the way a left-to-right one would,
// at the leading (right) edge: an address keeps its final "/" at its end
// instead of the bar's direction moving it to the front.
TEST(HeadingLabel, AnElidedTitleReadsInTheDirectionOfItsOwnFirstLetter)
{
    // Draws the title once for a direction and an alignment and returns the picture. The label
    // lives only inside this call, so the two pictures share no state.
    const auto draw = [](Qt::LayoutDirection direction, Qt::Alignment alignment) {
        // The whole interface turns, as it does for Arabic.
        QGuiApplication::setLayoutDirection(direction);
        // The direction holds for the whole application, so it is put back on every way out of the
        // lambda. The guard is declared before the label and therefore runs after the label is
        // gone.
        const auto restore = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
        HeadingLabel label(QStringLiteral("http://127.0.0.1:8080/"));
        label.setElided(true);
        label.setLayoutDirection(direction);
        label.setAlignment(alignment | Qt::AlignVCenter);
        label.resize(300, 30);
        return label.grab().toImage();
    };
    // AlignLeading follows the direction and means the right edge here. The second picture names
    // the right edge outright, so both titles should lie in the same place.
    const QImage rightToLeft = draw(Qt::RightToLeft, Qt::AlignLeading);
    const QImage leftToRightAtTheRight = draw(Qt::LeftToRight, Qt::AlignRight);
    // Compares the pictures pixel by pixel, so a "/" at the wrong end or a title shifted by one
    // pixel fails.
    EXPECT_EQ(rightToLeft, leftToRightAtTheRight);
}

// --- drop-down ---------------------------------------------------------------

// An entry with a second line is a taller row of the open list, while the
// closed field and the entry's text stay the title alone.
TEST(AppDropDown, TwoLineEntriesAreTallerRowsWhoseFieldShowsTheTitle)
{
    AppDropDown dropDown;
    // The arguments are the title, the second line and the entry's data, which itemData() returns
    // by default.
    dropDown.addTwoLineItem(QStringLiteral("Dacha"), QStringLiteral("dacha.example.net:443"), QStringLiteral("a"));
    // With an empty second line the entry is an ordinary one-line row, which gives the height
    // comparison below its shorter row.
    dropDown.addTwoLineItem(QStringLiteral("Auto"), QString(), QStringLiteral("b"));
    dropDown.resize(300, 48);
    // The first entry added to an empty combo box becomes the current one, so nothing needs to be
    // selected first.
    EXPECT_EQ(dropDown.currentText(), QStringLiteral("Dacha"));
    // The second line is kept under a role of its own, which is why it does not show up in the
    // entry's text.
    EXPECT_EQ(dropDown.itemData(0, AppDropDown::kSubtitleRole).toString(), QStringLiteral("dacha.example.net:443"));
    EXPECT_EQ(dropDown.itemData(1).toString(), QStringLiteral("b"));
    // Asks the list for its row heights without opening it: row 0 has two lines and row 1 only the
    // title.
    EXPECT_GT(dropDown.view()->sizeHintForRow(0), dropDown.view()->sizeHintForRow(1));
}
