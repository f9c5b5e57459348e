/*
 * Exercises what a remote control needs, moving the focus with the arrow keys and typing through a
 * keyboard screen, and then the help dialog. The arrow handler is first called directly, to see
 * its result, and then installed on a real field. The text field opens a keyboard screen in the
 * same window and reports a text only when that screen is confirmed. The dialog's blocks are
 * checked first as data and then as shown widgets. Focus and clicks need a shown window, so the
 * tests that use them show the stage before they act.
 */
#include "core/i18n/locale_tag.h"
#include "features/widgets/app_button.h"
#include "features/widgets/arrow_focus_nav.h"
#include "features/widgets/how_it_works_dialog.h"
#include "features/widgets/tv_keyboard_screen.h"
#include "features/widgets/tv_text_field.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/kit_stage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orbvane;
using test::KitStage;
using test::runTask;

namespace {

// The language is fixed, so the expected texts do not depend on the system's locale.
AppLocalizations englishTexts()
{
    return lookupAppLocalizations(LocaleTag::parse(u"en"));
}

} // namespace

// --- arrowFocusNav --------------------------------------------------------------

// Three buttons in a column: the middle one has the focus, and each key
// event goes to the handler as the middle one's.
TEST(ArrowFocusNav, MovesUpAndDownOnPressAndRepeatOnly)
{
    // The result and the focus are checked together: a handled key must have moved the focus, and
    // an ignored one must have left it on the middle button.
    struct Case {
        const char* name;
        QEvent::Type type;
        int key;
        bool autoRepeat;
        KeyResult result;
        const char* focused;
    };
    const Case cases[] = {
        {"down press", QEvent::KeyPress, Qt::Key_Down, false, KeyResult::handled, "bottom"},
        {"up press", QEvent::KeyPress, Qt::Key_Up, false, KeyResult::handled, "top"},
        {"up held down", QEvent::KeyPress, Qt::Key_Up, true, KeyResult::handled, "top"},
        {"down release", QEvent::KeyRelease, Qt::Key_Down, false, KeyResult::ignored, "middle"},
        {"right press", QEvent::KeyPress, Qt::Key_Right, false, KeyResult::ignored, "middle"},
        {"left press", QEvent::KeyPress, Qt::Key_Left, false, KeyResult::ignored, "middle"},
        {"letter", QEvent::KeyPress, Qt::Key_A, false, KeyResult::ignored, "middle"},
    };
    for (const Case& c : cases) {
        // Each case gets a new stage, so the focus moved by one case cannot carry over into the
        // next.
        KitStage stage;
        auto* column = new QVBoxLayout(&stage.page());
        for (const char* name : {"top", "middle", "bottom"}) {
            auto* button = new QPushButton(QString::fromLatin1(name), &stage.page());
            button->setObjectName(QString::fromLatin1(name));
            column->addWidget(button);
        }
        stage.window().show();
        QApplication::processEvents();
        auto* middle = stage.page().findChild<QPushButton*>(QStringLiteral("middle"));
        middle->setFocus();
        // The event is handed to the function and never sent through Qt, so the button itself does
        // not react to it and the focus can move only through the handler.
        const QKeyEvent event(c.type, c.key, Qt::NoModifier, QString(), c.autoRepeat);
        EXPECT_EQ(arrowFocusNav(*middle, event), c.result) << c.name;
        // Without this stop, a lost focus would make the next line read through a null pointer.
        ASSERT_NE(QApplication::focusWidget(), nullptr) << c.name;
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.focused)) << c.name;
    }
}

TEST(ArrowFocusNav, InstalledItTakesDownAndLeavesLettersToTheField)
{
    KitStage stage;
    auto* column = new QVBoxLayout(&stage.page());
    auto* field = new QLineEdit(&stage.page());
    auto* next = new QPushButton(QStringLiteral("next"), &stage.page());
    column->addWidget(field);
    column->addWidget(next);
    installArrowFocusNav(*field);
    stage.window().show();
    QApplication::processEvents();
    field->setFocus();
    // The letter goes first, because Down takes the focus away from the field.
    QTest::keyClick(field, Qt::Key_B);
    EXPECT_EQ(field->text(), "b");
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_TRUE(next->hasFocus());
}

// --- TvTextField -----------------------------------------------------------------

TEST(TvTextField, ShowsTheHintDotsOrTheValue)
{
    struct Case {
        QString value;
        bool obscure;
        QString shown;
        bool hint;
    };
    const AppLocalizations texts = englishTexts();
    // An empty value shows the hint even when obscured, not an empty row of dots. A filled one
    // shows a dot for each character: the six letters of "secret" give six dots.
    for (const Case& c :
         {Case{QString(), true, texts.miscTapOkToType(), true}, Case{QString(), false, texts.miscTapOkToType(), true},
          Case{QStringLiteral("secret"), true, QStringLiteral("••••••"), false},
          Case{QStringLiteral("alice"), false, QStringLiteral("alice"), false}}) {
        KitStage stage;
        // The field is a local declared after the stage, so it is destroyed first and leaves its
        // parent. In the other order the parent would delete an object that lives on the stack.
        TvTextField field({.label = QStringLiteral("Password"), .value = c.value, .obscure = c.obscure}, texts,
                          &stage.page());
        EXPECT_EQ(field.shownText(), c.shown) << c.value.toStdString();
        EXPECT_EQ(field.showsHint(), c.hint);
        auto* line = field.findChild<QLabel*>(QStringLiteral("tvTextFieldValue"));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->foregroundRole(), c.hint ? QPalette::PlaceholderText : QPalette::WindowText);
    }
}

TEST(TvTextField, OnChangedGetsOnlyATextTheKeyboardReturns)
{
    KitStage stage;
    QStringList changes;
    auto* field = new TvTextField({.label = QStringLiteral("Login"),
                                   .value = QStringLiteral("ab"),
                                   .onChanged = [&changes](const QString& text) { changes.append(text); },
                                   .autofocus = true},
                                  englishTexts(), &stage.page());
    field->show();
    stage.window().show();
    // The Return key below opens the keyboard only if the field has the focus, which autofocus
    // brings without a call to setFocus() here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stage.window().focusWidget() == field; }, 5000));

    // Waits for the keyboard screen to appear in the window and returns it, or null after five
    // seconds. ASSERT macros cannot be used in a lambda that returns a value, so each caller
    // checks for null itself. It takes whichever screen findChild() meets, so an earlier one must
    // be gone before the next call.
    const auto keyboard = [&stage] {
        TvKeyboardScreen* screen = nullptr;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return (screen = stage.window().findChild<TvKeyboardScreen*>()) != nullptr; }, 5000));
        return screen;
    };
    QTest::keyClick(field, Qt::Key_Return);
    TvKeyboardScreen* screen = keyboard();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->text(), "ab");
    QTest::mouseClick(screen->cancelButton(), Qt::LeftButton);
    // Gives pending events a turn, so that a change reported late would be seen by the check
    // below.
    QTest::qWait(0);
    EXPECT_TRUE(changes.isEmpty());

    // The first opening was by key, this one is by mouse; both must lead to the same keyboard.
    QTest::mouseClick(field, Qt::LeftButton);
    screen = keyboard();
    ASSERT_NE(screen, nullptr);
    QTest::mouseClick(screen->doneButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !changes.isEmpty(); }, 5000));
    // Done reports the text even though it is still the "ab" the field began with. The single
    // entry also shows that the cancelled round added nothing.
    EXPECT_EQ(changes, QStringList{"ab"});
}

// --- how it works ------------------------------------------------------------------

TEST(HowItWorks, ShowsTheFourteenBlocksInOrderAndClosesOnAClickBesideIt)
{
    const AppLocalizations texts = englishTexts();
    const QList<HelpBlock> blocks = HowItWorksDialog::blocks(texts);
    using N = AppIcons::Name;
    // The two places without an icon, 5 and 13, are the intro and the footer of the part about
    // buttons.
    const QList<std::optional<N>> icons{N::SharedFolder, N::Sync,        N::Restart,  N::Key,        N::Delete,
                                        std::nullopt,    N::BubbleChart, N::Cloud,    N::Screenshot, N::Camera,
                                        N::Paste,        N::Microphone,  N::TextNote, std::nullopt};
    // The loop and the checks below index up to 13, so a wrong count has to stop the test here.
    ASSERT_EQ(blocks.size(), 14);
    for (qsizetype i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i].icon, icons[i]) << i;
    EXPECT_EQ(blocks[0].title, texts.helpFolderTitle());
    EXPECT_EQ(blocks[4].title, texts.helpTrashTitle());
    EXPECT_EQ(blocks[5].text, texts.helpButtonsIntro());
    EXPECT_TRUE(blocks[5].dividerBefore);
    EXPECT_EQ(blocks[6].title, texts.floatingButton());
    EXPECT_EQ(blocks[12].title, texts.textNoteButton());
    EXPECT_EQ(blocks[13].text, texts.helpButtonsFooter());

    KitStage stage(AppTheme::light(), QSize(400, 800));
    stage.window().show();
    auto closing = showHowItWorks(&stage.page(), texts);
    QApplication::processEvents();
    auto* dialog = stage.window().findChild<HowItWorksDialog*>();
    ASSERT_NE(dialog, nullptr);
    QStringList titles;
    for (auto* label : dialog->findChildren<QLabel*>(QStringLiteral("helpBlockTitle")))
        titles.append(label->text());
    // Fourteen blocks less the intro and the footer, which have no title label.
    EXPECT_EQ(titles.size(), 12);
    EXPECT_EQ(titles.value(0), texts.helpFolderTitle());
    EXPECT_EQ(dialog->closeButton()->text(), texts.premiumClose());
    // In the 800 high window the panel may take at most 752, however long the texts are.
    EXPECT_TRUE(dialog->panelRect().height() <= stage.window().height() - 48);
    stage.grab(QStringLiteral("how_it_works"));
    // Closing may delete the dialog, and the guarded pointer then turns null, where a plain one
    // would dangle.
    const QPointer<HowItWorksDialog> shown(dialog);
    // The point lies in the dialog's corner, outside the panel, and the click goes to the dialog
    // itself.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
    // Returns once the task from showHowItWorks() has ended, so the last check sees the closed
    // state.
    runTask(std::move(closing));
    EXPECT_TRUE(!shown || shown->isFinished());
}
