#include "core/i18n/locale_tag.h"
#include "features/widgets/app_badge.h"
#include "features/widgets/app_banner.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_chip.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_menu.h"
#include "features/widgets/app_search_field.h"
#include "features/widgets/app_text_field.h"
#include "features/widgets/bottom_sheet.h"
#include "features/widgets/confirm_dialog.h"
#include "features/widgets/focus_ring.h"
#include "features/widgets/kit_gallery.h"
#include "features/widgets/progress_dialog.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/kit_stage.h"
#include "theme/theme_scope.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace orbvane;
using orbvane::test::KitStage;
using orbvane::test::runTask;

namespace {

AppLocalizations galleryTexts()
{
    return lookupAppLocalizations(LocaleTag::parse(QStringLiteral("en")));
}

// Puts `widget` on the stage's page, laid out and shown.
template <typename W>
W* placeOnStage(KitStage& stage, W* widget)
{
    auto* layout = stage.page().layout() != nullptr ? static_cast<QVBoxLayout*>(stage.page().layout())
                                                    : new QVBoxLayout(&stage.page());
    layout->addWidget(widget);
    widget->show();
    QApplication::processEvents();
    return widget;
}

QString readerName(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face != nullptr ? face->text(QAccessible::Name) : QString();
}

template <typename T>
T* findOverlay(KitStage& stage)
{
    QApplication::processEvents();
    return stage.window().findChild<T*>();
}

} // namespace

// --- text field -----------------------------------------------------------

// An error shows under the box and turns the outline the error colour; the
// label names the editor for screen readers and the error describes it.
TEST(AppTextField, ShowsAnErrorInTheErrorColour)
{
    KitStage stage;
    auto* field = placeOnStage(stage, new AppTextField(QStringLiteral("Port")));
    const ColorScheme& colors = ThemeScope::of(field).colors();
    EXPECT_EQ(readerName(field->editor()), QStringLiteral("Port"));
    const int plainHeight = field->height();
    const auto outlineAtMiddle = [field] {
        // The left edge of the box, halfway down it (clear of the corners).
        const QImage image = field->grab().toImage();
        const int labelHeight = field->editor()->geometry().top() - 4;
        return image.pixelColor(0, (labelHeight + 48 / 2)).rgb();
    };
    EXPECT_EQ(outlineAtMiddle(), colors.outline.rgb());

    field->setErrorText(QStringLiteral("Enter a port from 1 to 65535"));
    QApplication::processEvents();
    EXPECT_TRUE(field->hasError());
    EXPECT_GT(field->height(), plainHeight);
    EXPECT_EQ(outlineAtMiddle(), colors.error.rgb());
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(field->editor());
    EXPECT_EQ(face->text(QAccessible::Description), QStringLiteral("Enter a port from 1 to 65535"));

    field->setErrorText(QString());
    QApplication::processEvents();
    EXPECT_EQ(field->height(), plainHeight);
    EXPECT_EQ(outlineAtMiddle(), colors.outline.rgb());
}

// A secret field hides its text; the eye button says what a press will do
// and flips between the two.
TEST(AppTextField, ShowsAndHidesASecretWithItsEyeButton)
{
    KitStage stage;
    auto* field = placeOnStage(stage, new AppTextField(QStringLiteral("Password")));
    EXPECT_EQ(field->visibilityButton(), nullptr);
    field->setObscurable(QStringLiteral("Show"), QStringLiteral("Hide"));
    field->setText(QStringLiteral("secret"));
    AppIconButton* eye = field->visibilityButton();
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(readerName(eye), QStringLiteral("Show"));

    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_FALSE(field->isObscured());
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(readerName(eye), QStringLiteral("Hide"));
    EXPECT_EQ(eye->toolTip(), QStringLiteral("Hide"));

    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->text(), QStringLiteral("secret"));
}

// Return submits a single-line field; a multi-line field takes it as a new
// line. A read-only field takes no typing.
TEST(AppTextField, SubmitsOnReturnOnlyOnOneLineAndIgnoresTypingWhenReadOnly)
{
    KitStage stage;
    auto* single = placeOnStage(stage, new AppTextField(QStringLiteral("Name")));
    auto* multi = placeOnStage(stage, new AppTextField(QStringLiteral("Note"), AppTextField::Lines::Multi));
    QSignalSpy singleSubmits(single, &AppTextField::submitted);
    QSignalSpy multiSubmits(multi, &AppTextField::submitted);
    QSignalSpy multiChanges(multi, &AppTextField::textChanged);

    QTest::keyClicks(single->editor(), QStringLiteral("abc"));
    QTest::keyClick(single->editor(), Qt::Key_Return);
    ASSERT_EQ(singleSubmits.count(), 1);
    EXPECT_EQ(singleSubmits.at(0).at(0).toString(), QStringLiteral("abc"));

    QTest::keyClicks(multi->editor(), QStringLiteral("one"));
    QTest::keyClick(multi->editor(), Qt::Key_Return);
    QTest::keyClicks(multi->editor(), QStringLiteral("two"));
    EXPECT_EQ(multiSubmits.count(), 0);
    EXPECT_EQ(multi->text(), QStringLiteral("one\ntwo"));
    EXPECT_EQ(multiChanges.last().at(0).toString(), QStringLiteral("one\ntwo"));

    for (AppTextField* field : {single, multi}) {
        field->setReadOnly(true);
        QSignalSpy changes(field, &AppTextField::textChanged);
        const QString before = field->text();
        QTest::keyClicks(field->editor(), QStringLiteral("xyz"));
        EXPECT_EQ(field->text(), before);
        EXPECT_EQ(changes.count(), 0);
    }
}

// A multi-line field held at a number of lines: text with line breaks comes
// back as typed, the label names both the field and its editor, the box
// shows exactly that many lines whatever the text's length, and it lays out
// from the right in a right-to-left page.
TEST(AppTextField, MultiLineFieldHeldAtItsLinesKeepsTextNameAndDirection)
{
    KitStage stage;
    auto* field = placeOnStage(stage, new AppTextField(QStringLiteral("Link"), AppTextField::Lines::Multi));
    field->setVisibleLines(3);
    QApplication::processEvents();
    const QString conf =
        QStringLiteral("[Interface]\nPrivateKey = a\nAddress = 10.66.0.2/32\n\n[Peer]\nEndpoint = x:1");
    field->setText(conf);
    EXPECT_EQ(field->text(), conf);
    EXPECT_TRUE(field->isMultiLine());
    EXPECT_EQ(field->visibleLines(), 3);
    EXPECT_EQ(readerName(field), QStringLiteral("Link"));
    EXPECT_EQ(readerName(field->editor()), QStringLiteral("Link"));
    field->setLabel(QStringLiteral("Paste link"));
    EXPECT_EQ(readerName(field->editor()), QStringLiteral("Paste link"));

    // Three lines of text fit the editor, a fourth does not; six lines of
    // text leave the box as it was.
    const int lineSpacing = QFontMetrics(field->textEdit()->font()).lineSpacing();
    const int shown = field->textEdit()->viewport()->height();
    EXPECT_GE(shown, 3 * lineSpacing);
    EXPECT_LT(shown, 4 * lineSpacing);
    const int height = field->height();
    field->setText(conf + QStringLiteral("\nmore\nmore\nmore"));
    QApplication::processEvents();
    EXPECT_EQ(field->height(), height);
    EXPECT_EQ(field->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);

    // Typing keeps its line breaks and reports each change.
    field->setText(QString());
    QSignalSpy changes(field, &AppTextField::textChanged);
    QTest::keyClicks(field->editor(), QStringLiteral("vless://a"));
    QTest::keyClick(field->editor(), Qt::Key_Return);
    QTest::keyClicks(field->editor(), QStringLiteral("b"));
    EXPECT_EQ(field->text(), QStringLiteral("vless://a\nb"));
    EXPECT_EQ(changes.last().at(0).toString(), QStringLiteral("vless://a\nb"));

    // Right to left: the label above the box stands at the right.
    const auto labelSide = [&] {
        const QImage image = field->grab().toImage();
        const QColor page = image.pixelColor(image.width() / 2, 1);
        int left = 0;
        int right = 0;
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y) != page)
                    (x < image.width() / 2 ? left : right) += 1;
            }
        }
        return std::pair(left, right);
    };
    const auto [ltrLeft, ltrRight] = labelSide();
    EXPECT_GT(ltrLeft, 0);
    EXPECT_EQ(ltrRight, 0);
    stage.page().setLayoutDirection(Qt::RightToLeft);
    QApplication::processEvents();
    EXPECT_EQ(field->editor()->layoutDirection(), Qt::RightToLeft);
    const auto [rtlLeft, rtlRight] = labelSide();
    EXPECT_EQ(rtlLeft, 0);
    EXPECT_GT(rtlRight, 0);
}

// A multi-line text reads in the direction of its first letter; an empty
// one starts its caret on the page's side, where the hint begins.
TEST(AppTextField, AMultiLineTextReadsInTheDirectionOfItsFirstLetter)
{
    KitStage stage;
    auto* field = placeOnStage(stage, new AppTextField(QStringLiteral("Note"), AppTextField::Lines::Multi));
    field->setHint(QStringLiteral("Text"));
    QApplication::processEvents();
    QPlainTextEdit* edit = field->textEdit();
    const auto caretOnTheRight = [&] { return edit->cursorRect().center().x() > edit->viewport()->width() / 2; };
    EXPECT_FALSE(caretOnTheRight());
    stage.page().setLayoutDirection(Qt::RightToLeft);
    QApplication::processEvents();
    EXPECT_TRUE(caretOnTheRight());
    QTest::keyClicks(edit, QStringLiteral("abc"));
    EXPECT_FALSE(caretOnTheRight()) << "Latin letters run from the left";
    field->setText(QString());
    EXPECT_TRUE(caretOnTheRight());
    edit->insertPlainText(QStringLiteral("\u0645\u0631\u062d\u0628\u0627"));
    EXPECT_TRUE(caretOnTheRight());
    stage.page().setLayoutDirection(Qt::LeftToRight);
    field->setText(QString());
    QApplication::processEvents();
    EXPECT_FALSE(caretOnTheRight());
}

// A field's supporting text stands under the box whole: it wraps on a
// narrow field (which grows for it) instead of being cut, an error takes
// its place and its description while there is one, and clearing the
// error brings it back.
TEST(AppTextField, SupportingTextWrapsUnderTheBoxAndGivesWayToAnError)
{
    KitStage stage(AppTheme::light(), QSize(600, 400));
    auto* plain = placeOnStage(stage, new AppTextField(QStringLiteral("Access key")));
    auto* field = placeOnStage(stage, new AppTextField(QStringLiteral("Access key")));
    const QString help = QStringLiteral("UUID from the \u201cMy server\u201d section on that computer");
    field->setSupportingText(help);
    QApplication::processEvents();
    EXPECT_GT(field->height(), plain->height());
    EXPECT_EQ(field->editor()->accessibleDescription(), help);
    const int wide = field->height();

    field->setFixedWidth(160);
    QApplication::processEvents();
    EXPECT_GT(field->height(), wide) << "the help wraps onto more lines on a narrow field";
    // The help is drawn under the box: ink in its last rows.
    const QImage image = field->grab().toImage();
    QSet<QRgb> colours;
    for (int y = image.height() - 14; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 2);
    EXPECT_EQ(field->lineEdit()->geometry().height(), plain->lineEdit()->geometry().height());

    field->setErrorText(QStringLiteral("Required"));
    EXPECT_EQ(field->editor()->accessibleDescription(), QStringLiteral("Required"));
    EXPECT_EQ(field->supportingText(), help);
    field->setErrorText(QString());
    EXPECT_EQ(field->editor()->accessibleDescription(), help);
}

// --- search field ---------------------------------------------------------

// The clear button appears with a query, empties it, goes away and leaves
// the keyboard in the box.
TEST(AppSearchField, ClearsAndKeepsTheKeyboard)
{
    KitStage stage;
    auto* search = placeOnStage(stage, new AppSearchField(QStringLiteral("Search"), QStringLiteral("Clear")));
    EXPECT_EQ(readerName(search->lineEdit()), QStringLiteral("Search"));
    EXPECT_EQ(readerName(search->clearButton()), QStringLiteral("Clear"));
    EXPECT_FALSE(search->clearButton()->isVisible());
    search->lineEdit()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(search->lineEdit(), QStringLiteral("ams"));
    EXPECT_TRUE(search->clearButton()->isVisible());

    QSignalSpy changes(search, &AppSearchField::textChanged);
    QTest::mouseClick(search->clearButton(), Qt::LeftButton);
    EXPECT_EQ(search->text(), QString());
    EXPECT_FALSE(search->clearButton()->isVisible());
    EXPECT_TRUE(search->lineEdit()->hasFocus());
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toString(), QString());
}

// --- chips ----------------------------------------------------------------

// A filter chip is a check box to assistive technology and toggles by tap,
// Space and Return; disabled, it stays as it is.
TEST(AppChip, FilterChipTogglesLikeACheckBox)
{
    KitStage stage;
    auto* chip = placeOnStage(stage, new AppChip(AppChip::Kind::Filter, QStringLiteral("Wi-Fi")));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(chip);
    EXPECT_EQ(face->role(), QAccessible::CheckBox);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Wi-Fi"));
    const int narrow = chip->sizeHint().width();

    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_TRUE(chip->isChecked());
    EXPECT_TRUE(face->state().checked);
    // The check mark takes room.
    EXPECT_GT(chip->sizeHint().width(), narrow);
    QTest::keyClick(chip, Qt::Key_Space);
    EXPECT_FALSE(chip->isChecked());
    QTest::keyClick(chip, Qt::Key_Return);
    EXPECT_TRUE(chip->isChecked());

    chip->setEnabled(false);
    QTest::mouseClick(chip, Qt::LeftButton);
    QTest::keyClick(chip, Qt::Key_Space);
    EXPECT_TRUE(chip->isChecked());
}

// An input chip asks to be removed from its cross (on the trailing side in
// either direction) or with Delete and Backspace; a tap on its label is a
// plain click.
TEST(AppChip, InputChipAsksToBeRemovedFromItsCrossOnly)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        KitStage stage;
        stage.window().setLayoutDirection(direction);
        auto* chip = placeOnStage(stage, new AppChip(AppChip::Kind::Input, QStringLiteral("Telegram")));
        chip->setRemoveLabel(QStringLiteral("Remove"));
        QSignalSpy removals(chip, &AppChip::removeRequested);
        QSignalSpy clicks(chip, &AppChip::clicked);
        const QRect cross = chip->removeRect();
        const bool crossOnRight = cross.center().x() > chip->width() / 2;
        EXPECT_EQ(crossOnRight, direction == Qt::LeftToRight);
        EXPECT_FALSE(chip->isCheckable());

        QTest::mouseClick(chip, Qt::LeftButton, {}, cross.center());
        EXPECT_EQ(removals.count(), 1);
        EXPECT_EQ(clicks.count(), 0);
        const QPoint label = QStyle::visualRect(direction, chip->rect(), QRect(14, 0, 10, chip->height())).center();
        QTest::mouseClick(chip, Qt::LeftButton, {}, label);
        EXPECT_EQ(removals.count(), 1);
        EXPECT_EQ(clicks.count(), 1);
        QTest::keyClick(chip, Qt::Key_Delete);
        QTest::keyClick(chip, Qt::Key_Backspace);
        EXPECT_EQ(removals.count(), 3);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(chip)->text(QAccessible::Description),
                  QStringLiteral("Remove"));
    }
}

// --- focus ring -----------------------------------------------------------

// The ring shows for focus from the keyboard, not from a click, and the
// gallery can show it without focus.
TEST(FocusRing, ShowsForKeyboardFocusOnly)
{
    KitStage stage;
    auto* chip = placeOnStage(stage, new AppChip(AppChip::Kind::Filter, QStringLiteral("Chip")));
    auto* other = placeOnStage(stage, new AppButton(AppButton::Kind::Text, QStringLiteral("Other")));
    chip->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(FocusRing::isShown(*chip));
    other->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(FocusRing::isShown(*chip));
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_TRUE(chip->hasFocus());
    EXPECT_FALSE(FocusRing::isShown(*chip));
    FocusRing::setForced(*other, true);
    EXPECT_TRUE(FocusRing::isShown(*other));
}

// --- badge ----------------------------------------------------------------

TEST(AppBadge, ShowsACountADotOrNothing)
{
    KitStage stage;
    auto* button =
        placeOnStage(stage, new AppIconButton(AppIcons::icon(AppIcons::Name::Notifications), "Notifications"));
    auto* badge = new AppBadge(*button);
    EXPECT_FALSE(badge->isVisible());
    struct Case {
        int count;
        QString label;
        bool visible;
    };
    for (const Case& c : {Case{3, QStringLiteral("3"), true}, Case{99, QStringLiteral("99"), true},
                          Case{100, QStringLiteral("99+"), true}, Case{0, QString(), false}}) {
        badge->setCount(c.count);
        EXPECT_EQ(badge->label(), c.label) << c.count;
        EXPECT_EQ(badge->isVisible(), c.visible) << c.count;
    }
    badge->showDot();
    EXPECT_TRUE(badge->isVisible());
    EXPECT_TRUE(badge->label().isEmpty());
    // On the top trailing corner, inside the button; clicks pass through.
    EXPECT_TRUE(button->rect().contains(badge->geometry()));
    EXPECT_GT(badge->geometry().center().x(), button->width() / 2);
    EXPECT_TRUE(badge->testAttribute(Qt::WA_TransparentForMouseEvents));
    badge->setAccessibleText(QStringLiteral("New notifications"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Description),
              QStringLiteral("New notifications"));
}

// --- menu -----------------------------------------------------------------

class AppMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        anchor = placeOnStage(stage, new AppButton(AppButton::Kind::Text, QStringLiteral("More")));
        menu = new AppMenu(anchor);
        rename = menu->addAction(QStringLiteral("Rename"), AppIcons::icon(AppIcons::Name::Rename),
                                 [this] { chosen << QStringLiteral("rename"); });
        copy = menu->addAction(QStringLiteral("Copy"), AppIcons::icon(AppIcons::Name::Copy),
                               [this] { chosen << QStringLiteral("copy"); }, {.destructive = false, .enabled = false});
        remove =
            menu->addAction(QStringLiteral("Delete"), AppIcons::icon(AppIcons::Name::Delete),
                            [this] { chosen << QStringLiteral("delete"); }, {.destructive = true, .enabled = true});
    }

    void choose(QAction* action)
    {
        menu->popupUnder(*anchor);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QApplication::processEvents();
    }

    KitStage stage;
    AppButton* anchor = nullptr;
    AppMenu* menu = nullptr;
    QAction* rename = nullptr;
    QAction* copy = nullptr;
    QAction* remove = nullptr;
    QStringList chosen;
};

// Enabled rows run their callback, destructive ones included; a disabled
// row runs nothing.
TEST_F(AppMenuTest, RunsOnlyEnabledRows)
{
    EXPECT_FALSE(AppMenu::isDestructive(rename));
    EXPECT_TRUE(AppMenu::isDestructive(remove));
    choose(copy);
    EXPECT_TRUE(chosen.isEmpty());
    menu->hide();
    choose(remove);
    EXPECT_EQ(chosen, QStringList{QStringLiteral("delete")});
    choose(rename);
    EXPECT_EQ(chosen, (QStringList{QStringLiteral("delete"), QStringLiteral("rename")}));
}

// Under its anchor, the menu lines up with the anchor's leading edge: the
// left one, or the right one in a right-to-left window.
TEST_F(AppMenuTest, OpensUnderItsAnchorFromTheLeadingEdge)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        stage.window().setLayoutDirection(direction);
        QApplication::processEvents();
        menu->popupUnder(*anchor);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        const QRect under = QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
        EXPECT_EQ(menu->geometry().top(), under.bottom() + 1);
        if (direction == Qt::LeftToRight) {
            EXPECT_EQ(menu->geometry().left(), under.left());
        } else {
            EXPECT_EQ(menu->geometry().right(), under.right());
        }
        EXPECT_EQ(menu->layoutDirection(), direction);
        // Rows are 48 high.
        EXPECT_EQ(menu->actionGeometry(rename).height(), 48);
        menu->hide();
    }
}

// --- confirm dialog -------------------------------------------------------

// Confirm answers yes; cancel, Escape and the scrim no. Return presses the
// focused button: confirm in a plain dialog, cancel in a destructive one.
TEST(ConfirmDialog, AnswersYesOnlyWhenConfirmed)
{
    enum class Answer { Confirm, Cancel, Escape, Scrim, Return };
    struct Case {
        Answer answer;
        ConfirmDialog::Kind kind;
        bool expected;
    };
    using Kind = ConfirmDialog::Kind;
    const ConfirmDialog::Texts texts{QStringLiteral("Delete server?"), QStringLiteral("It goes for good."),
                                     QStringLiteral("Cancel"), QStringLiteral("Delete")};
    for (const Case& c : {Case{Answer::Confirm, Kind::Plain, true}, Case{Answer::Confirm, Kind::Destructive, true},
                          Case{Answer::Cancel, Kind::Plain, false}, Case{Answer::Escape, Kind::Destructive, false},
                          Case{Answer::Scrim, Kind::Plain, false}, Case{Answer::Return, Kind::Plain, true},
                          Case{Answer::Return, Kind::Destructive, false}}) {
        KitStage stage;
        auto question = ConfirmDialog::ask(&stage.page(), texts, c.kind);
        auto* dialog = findOverlay<ConfirmDialog>(stage);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(readerName(dialog->confirmButton()), QStringLiteral("Delete"));
        switch (c.answer) {
        case Answer::Confirm:
            QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
            break;
        case Answer::Cancel:
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            break;
        case Answer::Escape:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
        case Answer::Scrim:
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
            break;
        case Answer::Return:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            break;
        }
        EXPECT_EQ(runTask(std::move(question)), c.expected) << static_cast<int>(c.answer) << static_cast<int>(c.kind);
    }
}

// A destructive confirm is drawn in the error colour.
TEST(ConfirmDialog, DrawsADestructiveConfirmInTheErrorColour)
{
    KitStage stage(AppTheme::dark());
    auto* dialog = new ConfirmDialog(
        &stage.page(), {QStringLiteral("Sign out?"), {}, QStringLiteral("Cancel"), QStringLiteral("Sign out")},
        ConfirmDialog::Kind::Destructive);
    dialog->open();
    auto* confirm = qobject_cast<AppButton*>(dialog->confirmButton());
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->contentColor(), AppTheme::dark().colors().error);
    EXPECT_TRUE(dialog->cancelButton()->hasFocus());
    dialog->finish(false);
}

// --- progress dialog ------------------------------------------------------

// With a cancel text the button and Escape cancel once; without one
// neither Escape nor the scrim ends it.
TEST(ProgressDialog, CancelsOnlyWhenCancelable)
{
    KitStage stage;
    auto* quiet = new ProgressDialog(&stage.page(), QStringLiteral("Installing"), QStringLiteral("Please wait"));
    QPointer<ProgressDialog> guard = quiet;
    quiet->open();
    EXPECT_FALSE(quiet->isCancelable());
    EXPECT_FALSE(quiet->progress().has_value());
    QTest::keyClick(quiet, Qt::Key_Escape);
    QTest::mouseClick(quiet, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(quiet->isFinished());
    quiet->finish();

    for (const bool byKey : {false, true}) {
        auto* dialog = new ProgressDialog(&stage.page(), QStringLiteral("Downloading"), QStringLiteral("0 %"));
        dialog->setCancelText(QStringLiteral("Cancel"));
        dialog->setProgress(0.25);
        EXPECT_EQ(dialog->progress(), 0.25);
        QSignalSpy canceled(dialog, &ProgressDialog::canceled);
        auto ended = ModalOverlay::openAndWait(dialog);
        EXPECT_TRUE(dialog->cancelButton()->hasFocus());
        if (byKey) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        }
        EXPECT_EQ(canceled.count(), 1);
        runTask(std::move(ended));
    }
}

// --- bottom sheet ---------------------------------------------------------

// With a height fraction the sheet takes that share of the window, however
// short its content; without one it keeps to its content.
TEST(BottomSheet, TakesItsHeightFractionOfTheWindow)
{
    for (const int windowHeight : {400, 900}) {
        KitStage stage(AppTheme::light(), QSize(500, windowHeight));
        auto* content = new QWidget;
        content->setMinimumHeight(100);
        auto* sheet = new BottomSheet(&stage.page(), content);
        sheet->setHeightFraction(0.5);
        sheet->open();
        EXPECT_EQ(sheet->panelRect(), QRect(0, windowHeight / 2, 500, windowHeight / 2)) << windowHeight;
        sheet->setHeightFraction(std::nullopt);
        // The handle band (36) over the content, 16 under it.
        EXPECT_EQ(sheet->panelRect().height(), 152) << windowHeight;
        sheet->finish();
    }
}

// Given a drag range, a drag resizes the sheet within it; only a drag down
// past its bottom by a third of that height dismisses it.
TEST(BottomSheet, DragsBetweenItsRangeAndDismissesPastItsBottom)
{
    KitStage stage(AppTheme::light(), QSize(500, 1000));
    auto* sheet = new BottomSheet(&stage.page(), new QWidget);
    sheet->setHeightFraction(0.85);
    sheet->setDragRange(0.5, 0.95);
    sheet->open();
    const auto drag = [sheet](int fromY, int toY) {
        const int x = sheet->panelRect().center().x();
        QTest::mousePress(sheet, Qt::LeftButton, {}, QPoint(x, fromY));
        QTest::mouseMove(sheet, QPoint(x, (fromY + toY) / 2));
        QTest::mouseMove(sheet, QPoint(x, toY));
        QTest::mouseRelease(sheet, Qt::LeftButton, {}, QPoint(x, toY));
    };
    EXPECT_EQ(sheet->panelRect().top(), 150);
    // Up by 300: held at 95 %.
    drag(160, -140);
    EXPECT_EQ(sheet->panelRect().top(), 50);
    EXPECT_FALSE(sheet->isFinished());
    // Down by 600: held at 50 %, not dismissed (150 past it is under a third).
    drag(60, 660);
    EXPECT_EQ(sheet->panelRect().top(), 500);
    EXPECT_FALSE(sheet->isFinished());
    // Down past 50 % by more than a third of its height.
    drag(510, 700);
    EXPECT_TRUE(sheet->isFinished());
}

// --- banner ---------------------------------------------------------------

TEST(AppBanner, RunsItsActionsAndTakesTwoAtMost)
{
    KitStage stage(AppTheme::light(), QSize(500, 300));
    auto* banner =
        placeOnStage(stage, new AppBanner(AppIcons::icon(AppIcons::Name::Info), QStringLiteral("Update ready")));
    QStringList ran;
    QAbstractButton* later = banner->addAction(QStringLiteral("Later"), [&ran] { ran << QStringLiteral("later"); });
    QAbstractButton* now = banner->addAction(QStringLiteral("Restart"), [&ran] { ran << QStringLiteral("restart"); });
    EXPECT_EQ(banner->addAction(QStringLiteral("Third"), [] {}), nullptr);
    EXPECT_EQ(banner->actions().size(), 2);
    QApplication::processEvents();
    QTest::mouseClick(now, Qt::LeftButton);
    QTest::keyClick(later, Qt::Key_Return);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("restart"), QStringLiteral("later")}));
    EXPECT_EQ(readerName(now), QStringLiteral("Restart"));
    EXPECT_EQ(banner->accessibleName(), QStringLiteral("Update ready"));
    // The actions read on the container they sit on.
    EXPECT_EQ(static_cast<AppButton*>(now)->contentColor(), AppTheme::light().colors().onSecondaryContainer);
}

// --- gallery --------------------------------------------------------------

// Every control of the gallery that takes the keyboard or a press has a
// name for screen readers.
TEST(KitGallery, NamesEveryInteractiveControl)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        KitStage stage(AppTheme::light(), QSize(400, 800));
        stage.window().setLayoutDirection(direction);
        auto* gallery = placeOnStage(stage, new KitGallery(galleryTexts()));
        int interactive = 0;
        for (QWidget* widget : gallery->findChildren<QWidget*>()) {
            // Pop-ups (a drop-down's list, the sample menu) are windows of
            // their own, not controls of the page.
            if (widget->window() != gallery->window()) {
                continue;
            }
            const bool takesKeys = (widget->focusPolicy() & Qt::TabFocus) != 0;
            if (!takesKeys && qobject_cast<QAbstractButton*>(widget) == nullptr) {
                continue;
            }
            ++interactive;
            EXPECT_FALSE(readerName(widget).isEmpty())
                << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        }
        EXPECT_GT(interactive, 40);
    }
}

// The whole gallery at a phone's and a desktop's width in both themes, and
// right to left, written under screenshots/kit to look at.
TEST(KitGallery, Screenshots)
{
    struct Case {
        bool dark;
        int width;
        Qt::LayoutDirection direction;
        const char* name;
    };
    for (const Case& c :
         {Case{false, 400, Qt::LeftToRight, "gallery-400"}, Case{true, 400, Qt::LeftToRight, "gallery-400"},
          Case{false, 1200, Qt::LeftToRight, "gallery-1200"}, Case{true, 1200, Qt::LeftToRight, "gallery-1200"},
          Case{false, 400, Qt::RightToLeft, "gallery-400-rtl"}}) {
        KitStage stage(c.dark ? AppTheme::dark() : AppTheme::light(), QSize(c.width, 600));
        stage.window().setLayoutDirection(c.direction);
        auto* gallery = placeOnStage(stage, new KitGallery(galleryTexts()));
        // Tall enough to show the whole page without scrolling.
        QWidget* page = gallery->widget();
        const int pageHeight = page->hasHeightForWidth() ? page->heightForWidth(c.width) : page->sizeHint().height();
        stage.window().resize(c.width, pageHeight + 100);
        QApplication::processEvents();
        const QImage image = stage.grab(QString::fromLatin1(c.name));
        EXPECT_EQ(image.width(), c.width);
    }
}
