// The quick-settings page and the routing block's sheets as the user meets
// them: what the page reads in order, a dismissed picker, the reset-sync
// dialog cancelled, and the sites sheet's add button.
#include "core/app/core_graph.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/ru_domains_notifier.h"
#include "features/container/app_container.h"
#include "features/routing/quick_settings_screen.h"
#include "features/routing/routing_quick_controls.h"
#include "features/routing/ru_sites_sheet.h"
#include "features/routing/server_picker.h"
#include "features/screens/screen_reader.h"
#include "features/widgets/alert_dialog.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_text_field.h"
#include "features/widgets/bottom_sheet.h"
#include "features/widgets/list_tile.h"
#include "tests/support/screens/screen_stage.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using Picker = RoutingQuickControlsModel::Picker;

const char* const kBerlin = "vless://u-1@berlin.example.com:443?security=tls#berlin";
const char* const kAmsterdam = "vless://u-2@ams.example.com:443?security=tls#Amsterdam%201";

class QuickSettingsScreenTest : public ::testing::Test {
protected:
    test::ScreenStage stage;

    // Seeds the stage, scripts the runner's log answer and only then opens the page, so the page
    // finds both in place from its start. Both servers are marked as members of the group EU,
    // which is the entry the picker test looks for and chooses. The result is null if the screen
    // on the stage is of another type, so each test asserts it before use.
    QuickSettingsScreen* open()
    {
        stage.seed(test::ScreenStage::Seed()
                       .server(kBerlin, "berlin")
                       .server(kAmsterdam, "ams")
                       .serverMarks({{"groups", {{"berlin", "EU"}, {"ams", "EU"}}}}));
        stage.runner().script("appLog", test::FakeRunnerAnswer::reply({}));
        stage.open("/quick-settings", {.width = 900, .height = 1400, .language = QStringLiteral("en")});
        return qobject_cast<QuickSettingsScreen*>(stage.screen());
    }

    // Finds the first overlay of the given type that is still open, searching from the window
    // rather than from the page. Finished ones are skipped because a dismissed overlay can still
    // be among the window's children when the next one opens, as in the picker test, which opens
    // the same sheet twice. Gives null when none is open.
    template <typename T>
    T* overlay() const
    {
        const QList<T*> found = stage.screen()->window()->findChildren<T*>();
        for (T* one : found) {
            if (!one->isFinished())
                return one;
        }
        return nullptr;
    }
};

TEST_F(QuickSettingsScreenTest, ReadsTheRoutingBlockTheSwitchesAndTheFolderRowsInOrder)
{
    ASSERT_TRUE(open());
    QStringList said;
    // An item without visible text is represented by its name, so controls that carry only a name
    // take part in the order too.
    for (const ScreenItem& item : stage.texts())
        said.append(item.text.isEmpty() ? item.name : item.text);
    const QStringList expected{"For all sites and apps",
                               "Exception for RU sites and apps",
                               "Russian apps",
                               "Russian sites",
                               "Screenshot button",
                               "Photo / scan button",
                               "«Clipboard to #notes» button",
                               "Voice recorder button",
                               "Text note button",
                               "Ignore rules",
                               "Reset sync"};
    // Each search starts just after the previous match, so a hit at 4 makes the next one start at
    // 5. Other texts may stand between the expected ones, but a text that appears only before its
    // predecessor counts as missing. A miss leaves the start where it was, so one absent row does
    // not make the later ones fail with it.
    qsizetype from = 0;
    for (const QString& text : expected) {
        const qsizetype at = said.indexOf(text, from);
        EXPECT_GE(at, 0) << text.toStdString() << " after position " << from << " in "
                         << said.join(" | ").toStdString();
        if (at >= 0)
            from = at + 1;
    }
    EXPECT_TRUE(stage.shows(QStringLiteral("Select country")));
    stage.grab(QStringLiteral("quick-settings"));
}

TEST_F(QuickSettingsScreenTest, ADismissedPickerChangesNothingAndAChoiceIsStored)
{
    QuickSettingsScreen* page = open();
    ASSERT_TRUE(page);
    ServerPicker* picker = page->routing()->picker(Picker::main);
    // The spy is attached before the sheet opens, so a pick made at any moment of the first visit
    // would be counted.
    QSignalSpy picked(picker, &ServerPicker::picked);
    ASSERT_TRUE(page->open(QStringLiteral("picker-main")));
    stage.settle();
    BottomSheet* sheet = overlay<BottomSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(stage.shows(QStringLiteral("EU")));
    stage.grab(QStringLiteral("quick-settings-picker"));
    // Finishing without a value is what a dismissal amounts to: no pick is signalled and the
    // default server stays unset.
    sheet->finish();
    stage.settle();
    EXPECT_EQ(picked.size(), 0);
    EXPECT_EQ(stage.container().graph().defaultServerId().state(), std::nullopt);

    ASSERT_TRUE(page->open(QStringLiteral("picker-main")));
    stage.settle();
    sheet = overlay<BottomSheet>();
    ASSERT_TRUE(sheet);
    // Finishing with an entry's id stands for tapping that entry. The id is stored whole, prefix
    // included, while the picker's label shows only the group name, "EU".
    sheet->finish(QStringLiteral("__group__:EU"));
    // The choice is stored asynchronously after the sheet closes, so the test polls for up to ten
    // seconds instead of reading the state at once.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return stage.container().graph().defaultServerId().state() == "__group__:EU"; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->label() == "EU"; }, 10000));
}

TEST_F(QuickSettingsScreenTest, CancellingResetSyncChangesNothing)
{
    QuickSettingsScreen* page = open();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->open(QStringLiteral("reset-sync")));
    stage.settle();
    AlertDialog* dialog = overlay<AlertDialog>();
    ASSERT_TRUE(dialog);
    dialog->cancelButton()->click();
    stage.settle();
    EXPECT_FALSE(stage.shows(QStringLiteral("Sync reset")));
    // The absent message alone would not prove that nothing happened, so the calls the runner
    // received are searched for the reset as well.
    for (const MethodCall& call : stage.runner().calls())
        EXPECT_NE(call.method, "resetSync");
}

TEST_F(QuickSettingsScreenTest, TheSitesSheetAddsOnlyWhenTheFieldHoldsText)
{
    QuickSettingsScreen* page = open();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->open(QStringLiteral("ru-sites")));
    stage.settle();
    auto* sheet = stage.screen()->window()->findChild<RuSitesSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    // Spaces alone leave the button disabled, as an empty field does.
    sheet->addField()->lineEdit()->setText(QStringLiteral("   "));
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    sheet->addField()->lineEdit()->setText(QStringLiteral(" Ya.RU "));
    ASSERT_TRUE(sheet->addButton()->isEnabled());
    sheet->addButton()->click();
    // The typed " Ya.RU " is trimmed and lower-cased on its way into the list, hence the search
    // for "ya.ru".
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return stage.container().graph().ruDomains().state().contains("ya.ru"); }, 10000));
    EXPECT_EQ(sheet->addField()->text(), "");
    stage.grab(QStringLiteral("quick-settings-ru-sites"));
}

} // namespace
} // namespace orbvane
