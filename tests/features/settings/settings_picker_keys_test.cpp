// The settings pickers from the keyboard: every sheet opens on its current
// row, so Return right after opening keeps what was chosen; the arrow keys
// move between rows and Return, Enter and Space pick the focused one.
#include "core/app/core_graph.h"
#include "core/routing/ad_block_mode.h"
#include "features/container/app_container.h"
#include "features/screens/screen_reader.h"
#include "features/settings/settings_screen.h"
#include "features/shell/root_view.h"
#include "features/widgets/bottom_sheet.h"
#include "features/widgets/list_tile.h"
#include "tests/support/screens/screen_stage.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

class SettingsPickerKeysTest : public ::testing::Test {
protected:
    test::ScreenStage stage;

    SettingsScreen* open()
    {
        stage.runner().script("appLog", test::FakeRunnerAnswer::reply({}));
        stage.open("/settings", {.width = 900, .height = 1000, .language = QStringLiteral("en")});
        stage.settle();
        return stage.view().findChild<SettingsScreen*>();
    }

    BottomSheet* sheet()
    {
        for (BottomSheet* one : stage.view().window()->findChildren<BottomSheet*>()) {
            if (!one->isFinished())
                return one;
        }
        return nullptr;
    }

    static ListTile* focusedRow() { return qobject_cast<ListTile*>(QApplication::focusWidget()); }

    void press(Qt::Key key)
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_TRUE(target);
        QTest::keyClick(target, key);
        stage.settle();
    }
};

TEST_F(SettingsPickerKeysTest, EverySheetOpensOnItsCurrentRow)
{
    SettingsScreen* page = open();
    ASSERT_TRUE(page);
    for (const char* name : {"theme", "buttons-place", "ad-block", "language", "camera"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(page->open(QString::fromLatin1(name)));
        stage.settle();
        BottomSheet* shown = sheet();
        ASSERT_TRUE(shown);
        ListTile* row = focusedRow();
        ASSERT_TRUE(row);
        EXPECT_TRUE(shown->isAncestorOf(row));
        EXPECT_TRUE(row->isSelected()) << row->title().toStdString();
        shown->finish();
        stage.settle();
    }
}

TEST_F(SettingsPickerKeysTest, ReturnRightAfterOpeningKeepsTheAdBlockingMode)
{
    SettingsScreen* page = open();
    ASSERT_TRUE(page);
    // A mode other than the first row's, picked with the pointer.
    ASSERT_TRUE(page->open("ad-block"));
    stage.settle();
    ASSERT_TRUE(sheet());
    auto* second = sheet()->findChild<ListTile*>(QStringLiteral("choice1"));
    ASSERT_TRUE(second);
    QTest::mouseClick(second, Qt::LeftButton);
    stage.settle();
    // The mode is stored off the event loop.
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return stage.container().graph().adBlockMode().state() == AdBlockMode::adguardDns; }));
    ASSERT_TRUE(page->open("ad-block"));
    stage.settle();
    press(Qt::Key_Return);
    EXPECT_FALSE(sheet());
    QTest::qWait(50);
    stage.settle();
    EXPECT_EQ(stage.container().graph().adBlockMode().state(), AdBlockMode::adguardDns);
}

TEST_F(SettingsPickerKeysTest, ArrowsMoveBetweenRowsAndEveryActivationKeyPicks)
{
    SettingsScreen* page = open();
    ASSERT_TRUE(page);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        ASSERT_TRUE(page->open("theme"));
        stage.settle();
        BottomSheet* shown = sheet();
        ASSERT_TRUE(shown);
        ListTile* current = focusedRow();
        ASSERT_TRUE(current);
        // Down to the next row, or up from the last one.
        const bool last = shown->findChild<ListTile*>(QStringLiteral("choice2")) == current;
        press(last ? Qt::Key_Up : Qt::Key_Down);
        ListTile* next = focusedRow();
        ASSERT_TRUE(next);
        EXPECT_NE(next, current);
        EXPECT_EQ(next->mapTo(shown, QPoint()).y() > current->mapTo(shown, QPoint()).y(), !last);
        press(last ? Qt::Key_Down : Qt::Key_Up);
        EXPECT_EQ(focusedRow(), current);
        press(last ? Qt::Key_Up : Qt::Key_Down);
        const QString picked = focusedRow()->title();
        press(key);
        EXPECT_FALSE(sheet());
        auto* theme = page->findChild<ListTile*>(QStringLiteral("theme"));
        ASSERT_TRUE(theme);
        EXPECT_TRUE(QTest::qWaitFor([&] { return theme->subtitle() == picked; })) << picked.toStdString();
    }
}

} // namespace
} // namespace orbvane

namespace orbvane {
namespace {

// What assistive technology is told: a picker's rows are radio buttons, the
// current one checked; a drop-down is named by its label and holds its value.
TEST_F(SettingsPickerKeysTest, PickerRowsAreRadioButtonsAndDropDownsAreNamedByTheirLabels)
{
    SettingsScreen* page = open();
    ASSERT_TRUE(page);
    const QList<ScreenItem> before = stage.texts();
    const auto image = std::find_if(before.begin(), before.end(),
                                    [](const ScreenItem& item) { return item.role == QLatin1String("combo box"); });
    ASSERT_NE(image, before.end());
    EXPECT_EQ(image->name, "Save images as");
    EXPECT_EQ(image->text, "JPG");
    ASSERT_TRUE(page->open("theme"));
    stage.settle();
    QStringList radios;
    for (const ScreenItem& item : stage.texts()) {
        if (item.role == QLatin1String("radio button"))
            radios.append(item.name + (item.checked.value_or(false) ? "*" : ""));
    }
    EXPECT_EQ(radios, QStringList({"System theme", "Light*", "Dark"}));
}

} // namespace
} // namespace orbvane
