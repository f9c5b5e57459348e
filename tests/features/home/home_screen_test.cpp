// The home page as shown: the column's order, the connect button while
// connecting, the hand-over dialog and the account menu.
#include "core/app/core_services.h"
#include "core/storage/routing_repository.h"
#include "features/account/account_menu_button.h"
#include "features/container/app_container.h"
#include "features/home/home_screen.h"
#include "features/shell/root_view.h"
#include "features/widgets/alert_dialog.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_menu.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/fake_runner.h"
#include "tests/support/screens/screen_stage.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::ScreenStage;

const QString kLink =
    QStringLiteral("vless://b831381d-6324-4d53-ad4f-8cda48b30811@vl.example.com:443?encryption=none#Amsterdam");
const ScreenStage::Look kEnglish{1200, 800, false, QStringLiteral("en")};

// Slot A has an address only, while B also has the label "Work", the name the hand-over dialog is
// expected to use for it. The server is seeded under the fixed id "nl" so that it can be named as
// the default.
ScreenStage::Seed twoAccounts()
{
    ScreenStage::Seed seed;
    seed.slot("A", "anna@example.org").slot("B", "bob@example.org", QStringLiteral("Work"));
    seed.server(kLink, QStringLiteral("nl")).defaultServer(QStringLiteral("nl"));
    return seed;
}

// EXPECT is used since ASSERT can't leave a function that returns a value. A wrong page therefore
// gives null, and a caller that goes on to use the result should assert on it first.
HomeScreen* homeOf(ScreenStage& stage)
{
    auto* home = qobject_cast<HomeScreen*>(stage.screen());
    EXPECT_NE(home, nullptr);
    return home;
}

TEST(HomeScreenTest, TheColumnHoldsItsTenPartsInOrder)
{
    ScreenStage stage;
    // The seed is turned into JSON so that the keys below can be added to it. They put the page in
    // a state where the banner, the system message and the admin badge have something to show, and
    // must be set before the stage opens.
    nlohmann::ordered_json fixture = twoAccounts().json();
    fixture["vpnStatus"] = "connected";
    fixture["owner"] = "A";
    fixture["update"] = "3.1.0";
    fixture["systemMessage"] = "Maintenance tonight from 02:00";
    fixture["admin"] = true;
    stage.seed(fixture);
    stage.open(QStringLiteral("/"), kEnglish);
    stage.settle();
    HomeScreen* home = homeOf(stage);
    ASSERT_NE(home, nullptr);
    QStringList names;
    // Starts at -1 so that a first part at the very top, with top 0, passes.
    int lastBottom = -1;
    for (QWidget* part : home->columnParts()) {
        names << part->objectName();
        // A hidden part still counts in the list of names but has no place to check.
        if (!part->isVisible())
            continue;
        // Positions are mapped to the page because a part's own coordinates are relative to its
        // parent, and parts with different parents could not be compared.
        const QRect place(part->mapTo(home, QPoint(0, 0)), part->size());
        // QRect::bottom() is top + height - 1: a part at 40 with height 20 ends at 59, and a
        // neighbour right below it starts at 60.
        EXPECT_GE(place.top(), lastBottom) << part->objectName().toStdString();
        lastBottom = place.bottom();
    }
    EXPECT_EQ(names, (QStringList{"homeUpdateBanner", "homeStatusIcon", "homeStatusText", "homeAccountLine",
                                  "homeSystemMessage", "homeDualRoute", "homeAdminBadge", "homeButtons",
                                  "homeDirectExchangeNote", "homeRemoteFolderSection"}));
    // The expected texts come from the same locale the stage is opened with, so a change of
    // wording doesn't break the test.
    const AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
    EXPECT_TRUE(stage.shows(texts.homeStatusConnected()));
    EXPECT_TRUE(stage.shows(texts.homeDisconnect()));
    EXPECT_TRUE(stage.shows(texts.updateAvailable("3.1.0")));
    EXPECT_TRUE(stage.shows("Maintenance tonight from 02:00"));
    stage.grab(QStringLiteral("home-connected"));
}

TEST(HomeScreenTest, ConnectingShowsTheSpinnerAndTheCancelButton)
{
    ScreenStage stage;
    nlohmann::ordered_json fixture = twoAccounts().json();
    fixture["vpnStatus"] = "connecting";
    stage.seed(fixture);
    stage.open(QStringLiteral("/"), kEnglish);
    stage.settle();
    HomeScreen* home = homeOf(stage);
    ASSERT_NE(home, nullptr);
    auto* connect = home->findChild<AppButton*>(QStringLiteral("homeConnectButton"));
    auto* cancel = home->findChild<AppButton*>(QStringLiteral("homeCancelConnecting"));
    ASSERT_NE(connect, nullptr);
    ASSERT_NE(cancel, nullptr);
    // While connecting, the connect button stays in place as a busy, disabled button and
    // cancelling has a button of its own.
    EXPECT_TRUE(connect->isBusy());
    EXPECT_FALSE(connect->isEnabled());
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_FALSE(home->findChild<QWidget*>(QStringLiteral("homeDisconnectButton"))->isVisible());
    stage.grab(QStringLiteral("home-connecting"));
}

// Connect on a machine with no helper and no bundle to install one from:
// the snack bar says what is missing and what to do, and the keyboard
// focus stays on the button instead of jumping to the first tab.
TEST(HomeScreenTest, ConnectWithoutAHelperSaysWhatIsMissingAndKeepsTheFocus)
{
    ScreenStage stage;
    stage.seed(twoAccounts().json());
    RootView& view = stage.open(QStringLiteral("/"), kEnglish);
    stage.settle();
    // Scripted before the key press, since "prepare" is the call whose error decides which message
    // is shown.
    stage.runner().script(QStringLiteral("prepare"),
                          test::FakeRunnerAnswer::error(QStringLiteral("no_helper_bundle"), "no helper bundle"));
    HomeScreen* home = homeOf(stage);
    ASSERT_NE(home, nullptr);
    auto* connect = home->findChild<AppButton*>(QStringLiteral("homeConnectButton"));
    ASSERT_NE(connect, nullptr);
    view.activateWindow();
    connect->setFocus(Qt::TabFocusReason);
    // A widget has the focus only in an active window, and activation comes through the event
    // loop, so it is waited for. Without it the key press and the last focus check would prove
    // nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return connect->hasFocus(); }, 5000));

    QTest::keyClick(connect, Qt::Key_Space);
    const AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return stage.shows(texts.homeVpnHelperMissing()); }, 5000));
    // A missing helper and a refused permission are separate outcomes with separate texts, and one
    // must not be shown for the other.
    EXPECT_FALSE(stage.shows(texts.homeVpnPermissionDenied()));
    // Qt moves the focus away from a widget that gets disabled, so the focus is checked once the
    // button is enabled again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return connect->isEnabled(); }, 5000));
    EXPECT_TRUE(connect->hasFocus()) << "focus on "
                                     << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                                     : QStringLiteral("nothing"))
                                            .toStdString();
    stage.grab(QStringLiteral("home-no-helper"));
}

TEST(HomeScreenTest, HandOffDialogAsksWithTheOwnersNameAndCancelChangesNothing)
{
    ScreenStage stage;
    nlohmann::ordered_json fixture = twoAccounts().json();
    fixture["vpnStatus"] = "connected";
    // The tunnel belongs to slot B while the page shows another account, which is the state the
    // hand-over is for.
    fixture["owner"] = "B";
    stage.seed(fixture);
    RootView& view = stage.open(QStringLiteral("/"), kEnglish);
    stage.settle();
    const AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
    EXPECT_TRUE(stage.shows(texts.homeStatusConnectedOtherAccount()));
    // Remembers where the call log stands, so that the loop at the end looks just at what came
    // after the dialog was asked for.
    const qsizetype callsBefore = stage.runner().calls().size();
    ASSERT_TRUE(homeOf(stage)->open(QStringLiteral("handoff")));
    AlertDialog* dialog = nullptr;
    // The lambda also stores the dialog it finds, so the pointer is set once the wait succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = view.findChild<AlertDialog*>()) != nullptr; }, 30000));
    EXPECT_TRUE(stage.shows(texts.homeVpnHandoffMessage("Work")));
    EXPECT_EQ(dialog->cancelButton()->text(), texts.homeVpnHandoffCancel());
    EXPECT_EQ(dialog->actionButton()->text(), texts.homeVpnHandoffConfirm());
    stage.grab(QStringLiteral("home-handoff"));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.findChild<AlertDialog*>() == nullptr; }, 5000));
    // Gives a late "stopVpn" time to reach the runner before its absence is checked.
    stage.settle();
    for (const MethodCall& call : stage.runner().calls().mid(callsBefore))
        EXPECT_NE(call.method, "stopVpn");
    EXPECT_EQ(stage.container().core().routing().getVpnOwnerSlot(), QString("B"));
}

TEST(HomeScreenTest, TheAccountMenuListsTheSlotsAndTheirActions)
{
    ScreenStage stage;
    ScreenStage::Seed seed = twoAccounts();
    stage.seed(seed);
    stage.open(QStringLiteral("/"), kEnglish);
    stage.settle();
    HomeScreen* home = homeOf(stage);
    ASSERT_NE(home, nullptr);
    auto* button = home->findChild<AccountMenuButton*>();
    ASSERT_NE(button, nullptr);
    AppMenu* menu = button->openMenu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    // Uses each entry's data instead of its visible text, so the check doesn't depend on addresses
    // or wording. A separator is written as a dash to keep its place in the order.
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->data().toString());
    EXPECT_EQ(texts, (QStringList{"A", "B", "—", "__add_account__"}));
    menu->close();
}

} // namespace
} // namespace orbvane
