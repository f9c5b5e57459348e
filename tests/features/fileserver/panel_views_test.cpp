// The panels' views bind their models: the folder card in the quick
// settings, its address cards (masked password, copy of the plain
// address, the second address behind the expand button) and the
// ignore-rules page.
#include "features/fileserver/address_card.h"
#include "features/fileserver/address_list.h"
#include "features/fileserver/file_server_content.h"
#include "features/fileserver/ignore_rules_screen.h"
#include "features/fileserver/spinning_sync_icon.h"

#include "features/account/account_menu_button.h"
#include "features/shell/root_view.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_text_field.h"
#include "features/widgets/switch_tile.h"
#include "tests/support/screens/screen_stage.h"

#include <QAbstractAnimation>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// The upper limit for qWaitFor(), which returns as soon as its condition holds. A passing test
// does not spend this time; a failing one does.
constexpr int kWaitMs = 10000;

TEST(FileServerPanelViews, TheCardShowsTheRunningServersAddresses)
{
    test::ScreenStage stage;
    stage.seed(test::ScreenStage::Seed()
                   .file(QStringLiteral("a.txt"), QStringLiteral("a"))
                   .fileServer(QStringLiteral("running"), true)
                   .fileServer(QStringLiteral("boundPort"), 8080)
                   .fileServer(QStringLiteral("lanUrls"),
                               nlohmann::ordered_json::array({"http://192.168.1.5:8080/", "http://10.0.0.2:8080/"})));
    stage.open(QStringLiteral("/quick-settings"), {1000, 900, false, QStringLiteral("en")});
    stage.settle();
    auto* card = stage.view().findChild<FileServerContent*>();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->accessSwitch()->isChecked());
    EXPECT_EQ(card->accessSwitch()->subtitle(), QStringLiteral("Port 8080"));
    auto* list = card->findChild<AddressList*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->cards().size(), 2);
    // isVisibleTo(card) tells whether the widget would be visible if the card were, so the check
    // reflects the collapsed list and not the state of the window around it.
    EXPECT_FALSE(list->cards()[1]->isVisibleTo(card));
    list->findChild<AppIconButton*>(QStringLiteral("expandAddresses"))->click();
    EXPECT_TRUE(list->cards()[1]->isVisibleTo(card));

    AddressCard* first = list->cards()[0];
    // The password is read from the controller, not seeded. It must not be empty: contains() with
    // an empty string is always true, so the masking check would fail for the wrong reason and the
    // reveal check would prove nothing.
    const QString password = stage.services().activeFileServerCtrl().state().config.password;
    ASSERT_FALSE(password.isEmpty());
    EXPECT_FALSE(first->credentialsText().contains(password));
    first->findChild<AppIconButton*>(QStringLiteral("revealPassword"))->click();
    EXPECT_TRUE(first->credentialsText().contains(password));
    // The copy button next to the address copies it without credentials.
    auto buttons = first->findChildren<AppIconButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    // The test takes the first button in child order as the copy button, so adding another one
    // before it in the card would break this step. The password is revealed at this point, and the
    // copied address must still come without it.
    buttons.first()->click();
    EXPECT_EQ(stage.platform().clipboardText(), QStringLiteral("http://192.168.1.5:8080/"));
}

TEST(FileServerPanelViews, TheIgnoreRulesPageEditsTheFile)
{
    test::ScreenStage stage;
    stage.seed(test::ScreenStage::Seed().file(QStringLiteral(".stignore"), QStringLiteral("*.tmp\n")));
    stage.open(QStringLiteral("/ignore-rules"), {800, 600, false, QStringLiteral("en")});
    auto* page = qobject_cast<IgnoreRulesScreen*>(stage.screen());
    ASSERT_NE(page, nullptr);
    // Loading runs through the event loop, so the editor may still be empty right after the page
    // opens.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->model().state().loaded; }, kWaitMs));
    stage.settle();
    EXPECT_EQ(page->editor()->text(), QStringLiteral("*.tmp\n"));
    EXPECT_TRUE(page->saveButton()->isVisible());
    // The tab is dropped from text that is set in the editor, and the model and the editor must
    // agree on the result: "a\tb" becomes "ab" in both.
    page->editor()->setText(QStringLiteral("a\tb"));
    EXPECT_EQ(page->model().state().text, QStringLiteral("ab"));
    EXPECT_EQ(page->editor()->text(), QStringLiteral("ab"));
}

// The sync spinner turns only while it is on screen: hidden by its block
// (no sync runs) or with its window, it wakes nobody.
TEST(FileServerPanelViews, TheSyncSpinnerTurnsOnlyWhileOnScreen)
{
    QWidget window;
    // The window owns the icon as its parent, so the test does not delete it.
    auto* icon = new SpinningSyncIcon(16, &window);
    // Looks the animation up again at every call and counts a missing one as not turning, so the
    // checks hold whether the icon keeps its animation while hidden or not.
    const auto turning = [icon] {
        const auto* animation = icon->findChild<QAbstractAnimation*>();
        return animation && animation->state() == QAbstractAnimation::Running;
    };
    EXPECT_FALSE(turning()) << "made, not shown";
    // A child that was not hidden explicitly is shown along with its window, so the icon needs no
    // show() of its own here.
    window.show();
    EXPECT_TRUE(turning());
    icon->hide();
    EXPECT_FALSE(turning());
    icon->show();
    EXPECT_TRUE(turning());
    // Here the icon is hidden through its parent without a hide() call on it, so it comes back by
    // itself with the next window.show().
    window.hide();
    EXPECT_FALSE(turning()) << "hidden with its window";
    window.show();
    EXPECT_TRUE(turning());
}

TEST(FileServerPanelViews, TheIgnoreRulesPageKeepsLoadedTabsAndSwitchesAccounts)
{
    test::ScreenStage stage;
    // The file already contains a tab, which loading has to keep: dropping it would change the
    // user's file without an edit.
    stage.seed(test::ScreenStage::Seed().file(QStringLiteral(".stignore"), QStringLiteral("*.tmp\t# scratch\n")));
    stage.open(QStringLiteral("/ignore-rules"), {800, 600, false, QStringLiteral("en")});
    auto* page = qobject_cast<IgnoreRulesScreen*>(stage.screen());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->model().state().loaded; }, kWaitMs));
    stage.settle();
    auto* bar = page->findChild<AppBar*>(QStringLiteral("pageAppBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(bar->findChild<AccountMenuButton*>(), nullptr);

    EXPECT_EQ(page->editor()->text(), QStringLiteral("*.tmp\t# scratch\n"));
    // textCursor() returns a copy, so moving it has no effect on the editor until setTextCursor()
    // puts it back.
    QTextCursor cursor = page->editor()->textEdit()->textCursor();
    cursor.movePosition(QTextCursor::End);
    page->editor()->textEdit()->setTextCursor(cursor);
    // The insertion goes in at the cursor as typing would. Only its own tab is removed; the loaded
    // one in front of "# scratch" stays, so the text ends in "ab" and the first line is unchanged.
    page->editor()->textEdit()->insertPlainText(QStringLiteral("a\tb"));
    EXPECT_EQ(page->editor()->text(), QStringLiteral("*.tmp\t# scratch\nab"));
    EXPECT_EQ(page->model().state().text, QStringLiteral("*.tmp\t# scratch\nab"));
    // The cursor stays where the typing left it.
    EXPECT_EQ(page->editor()->textEdit()->textCursor().position(), page->editor()->text().size());
}

} // namespace
} // namespace orbvane
