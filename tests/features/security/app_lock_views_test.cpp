/*
 * Drives the app lock through its widgets: the gate that covers the app, the lock screen, the
 * settings page and the two PIN dialogs. A test seeds a stage with stored items, opens a route on
 * it, sends real key and mouse events, and then looks at the gate's page or the texts shown.
 * Seeding has to come before opening, because the lock reads its items when it loads. Answers to
 * clicks and submits arrive through the event loop, so tests wait for them with a limit of five
 * seconds, while waits after wrong PINs run on manual timers.
 */
#include "core/app/core_services.h"
#include "core/i18n/locale_tag.h"
#include "core/storage/keychain.h"
#include "core/storage/memory_keychain.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/util/manual_timer_source.h"
#include "features/container/app_container.h"
#include "features/security/app_lock_controller.h"
#include "features/security/app_lock_gate.h"
#include "features/security/app_lock_screen.h"
#include "features/security/app_lock_settings_model.h"
#include "features/security/app_lock_settings_screen.h"
#include "features/security/current_pin_dialog.h"
#include "features/security/new_pin_dialog.h"
#include "features/security/security_services.h"
#include "features/shell/app_shell.h"
#include "features/shell/root_view.h"
#include "features/widgets/alert_dialog.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_drop_down.h"
#include "features/widgets/app_text_field.h"
#include "features/widgets/switch_tile.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/kit_stage.h"
#include "tests/support/screens/screen_stage.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace orbvane;
using test::runTask;
using test::ScreenStage;

namespace {

const QString kRecordItem = QString::fromLatin1(AppLockController::kRecordItem);

AppLocalizations englishTexts()
{
    return lookupAppLocalizations(LocaleTag::parse(u"en"));
}

AppLockGate& gateOf(RootView& view)
{
    auto* gate = view.findChild<AppLockGate*>();
    EXPECT_NE(gate, nullptr);
    return *gate;
}

void type(QWidget* target, const QString& text)
{
    QTest::keyClicks(target, text);
}

// A stage whose lock has a PIN "1234" and is loaded; UNLOCKED opens it.
void seedPin(ScreenStage& stage, bool unlocked)
{
    // The lock is loaded here, before a view exists, because unlocking needs the PIN in memory. A
    // failed ASSERT below leaves this helper but not the test that called it.
    stage.seed(nlohmann::ordered_json{{"appLock", {{"pin", "1234"}}}});
    AppLockController& lock = stage.container().security().appLock();
    runTask(lock.load());
    if (unlocked) {
        ASSERT_TRUE(lock.unlockWithPin(QStringLiteral("1234")));
    }
}

// Whether a list tile on the page has TEXT as its second line.
bool showsSubtitle(const ScreenStage& stage, const QString& text)
{
    // Kept in a local so that begin() and end() belong to the same list; two calls to texts()
    // could give iterators of two different ones.
    const auto items = stage.texts();
    return std::any_of(items.begin(), items.end(), [&](const ScreenItem& item) { return item.subtitle == text; });
}

// The tests here that grab a picture open their page at this size, so changing it changes those
// pictures.
ScreenStage::Look narrowLook()
{
    ScreenStage::Look look;
    look.width = 400;
    look.height = 800;
    return look;
}

} // namespace

// --- the gate ------------------------------------------------------------------

TEST(AppLockGate, ADamagedRecordBlocksTheAppUntilRetryLoadsAFixedOne)
{
    ScreenStage stage;
    // The record is valid JSON, but its salt has 4 digits and its hash 2, far short of the 32 and
    // 64 a record needs. It must therefore count as damaged and not as a missing PIN.
    stage.seed(nlohmann::ordered_json{{"appLock", {{"record", "{\"salt\":\"0011\",\"hash\":\"22\"}"}}}});
    RootView& view = stage.open(QStringLiteral("/"), narrowLook());
    AppLockGate& gate = gateOf(view);
    EXPECT_EQ(gate.page(), AppLockGate::Page::loadFailed);
    EXPECT_TRUE(stage.shows(englishTexts().lgPinUnreadable()));
    EXPECT_FALSE(stage.shows(englishTexts().premiumLoadFailed())) << "nothing to pull down here";
    EXPECT_FALSE(view.shell()->isVisible());
    stage.grab(QStringLiteral("app_lock_load_failed"));

    // The record is deleted and not repaired, so the retry finds no PIN and the app opens without
    // asking for one.
    runTask(stage.services().keychain().remove(kRecordItem));
    auto* retry = gate.findChild<AppButton*>(QStringLiteral("appLockRetry"));
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    // The retry reads the keychain after the click has returned, so the page is waited for and not
    // checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gate.page() == AppLockGate::Page::content; }, 5000));
    EXPECT_TRUE(view.shell()->isVisible());
}

// Secrets in the file because the system keychain is out of reach: with
// no PIN ever set the app opens; with one, the gate says where it is.
TEST(AppLockGate, WithoutAKeychainTheAppOpensUnlessAPinWasSetThere)
{
    for (const bool pinWasSet : {false, true}) {
        SCOPED_TRACE(pinWasSet);
        ScreenStage stage;
        // The switch belongs to the memory keychain and not to the keychain interface, hence the
        // cast. It and the mark have to be set before open(), as the load behind the gate reads
        // both.
        auto* keychain = dynamic_cast<MemoryKeychain*>(&stage.services().keychain());
        ASSERT_NE(keychain, nullptr);
        keychain->standsInForFile = true;
        runTask(stage.services().preferences().setValue(prefkeys::kAppLockPinSet, pinWasSet));
        RootView& view = stage.open(QStringLiteral("/"), narrowLook());
        AppLockGate& gate = gateOf(view);
        EXPECT_TRUE(QTest::qWaitFor([&] { return gate.page() != AppLockGate::Page::loading; }, 5000));
        if (!pinWasSet) {
            EXPECT_EQ(gate.page(), AppLockGate::Page::content);
            // The stage is created inside the loop, so the next pass starts with its own keychain
            // and preferences.
            continue;
        }
        EXPECT_EQ(gate.page(), AppLockGate::Page::loadFailed);
        EXPECT_TRUE(stage.shows(englishTexts().lgKeychainUnreachable()));
        stage.grab(QStringLiteral("app_lock_no_keychain"));
    }
}

// Too many wrong PINs: the field says how long the next one waits, the
// buttons are off, and the count-down runs on the screen's timers.
TEST(AppLockGate, TheFifthWrongPinMakesTheScreenCountDownTheWait)
{
    ScreenStage stage;
    seedPin(stage, false);
    RootView& view = stage.open(QStringLiteral("/"), narrowLook());
    AppLockGate& gate = gateOf(view);
    ASSERT_EQ(gate.page(), AppLockGate::Page::locked);
    AppLockScreen* screen = gate.lockScreen();
    ASSERT_NE(screen, nullptr);
    QLineEdit* field = screen->pinField()->lineEdit();
    // Typing the same four digits each time relies on the screen emptying the field after a wrong
    // PIN; otherwise the tries would run together. The fifth one starts the 30 s wait.
    for (int i = 0; i < 5; ++i) {
        type(field, QStringLiteral("9999"));
        QTest::keyClick(field, Qt::Key_Return);
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return screen->pinField()->errorText() == englishTexts().lgWaitBeforeNextPin(QStringLiteral("0:30")); },
        5000));
    EXPECT_FALSE(screen->submitButton()->isEnabled());
    stage.grab(QStringLiteral("app_lock_wait"));
    // The count-down runs on the container's timers. Reaching the manual ones lets the test pass
    // 30 s at once, in a step of 1 s to see the text change and one of 29 s to reach the end.
    auto* timers = dynamic_cast<ManualTimerSource*>(&stage.container().timers());
    ASSERT_NE(timers, nullptr);
    timers->advance(1000);
    EXPECT_EQ(screen->pinField()->errorText(), englishTexts().lgWaitBeforeNextPin(QStringLiteral("0:29")));
    timers->advance(29'000);
    EXPECT_TRUE(screen->pinField()->errorText().isEmpty());
    EXPECT_TRUE(screen->submitButton()->isEnabled());
    // The field and the button have to work again without reopening the screen, so the right PIN
    // goes into the same field.
    type(field, QStringLiteral("1234"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return gate.page() == AppLockGate::Page::content; }, 5000));
}

TEST(AppLockGate, AWrongPinShowsTheErrorClearsTheFieldAndTypingClearsTheError)
{
    ScreenStage stage;
    seedPin(stage, false);
    RootView& view = stage.open(QStringLiteral("/"), narrowLook());
    AppLockGate& gate = gateOf(view);
    ASSERT_EQ(gate.page(), AppLockGate::Page::locked);
    AppLockScreen* screen = gate.lockScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(stage.shows(QStringLiteral("The app is locked")));
    QLineEdit* field = screen->pinField()->lineEdit();
    // The focus arrives through the event loop. Having it at once means that the user can type the
    // PIN without clicking first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 5000));
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    // No biometrics button: the runner cannot check here.
    EXPECT_FALSE(screen->biometricsButton()->isVisible());
    stage.grab(QStringLiteral("app_lock_screen"));

    type(field, QStringLiteral("9999"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->pinField()->errorText() == "Wrong PIN"; }, 5000));
    // The field is emptied but keeps the focus, so the next try can be typed straight away.
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(gate.page(), AppLockGate::Page::locked);
    stage.grab(QStringLiteral("app_lock_wrong_pin"));

    // One character is enough to clear the error. As the field was empty, this and the next three
    // digits make 1234, sent this time with the button and not with Return.
    type(field, QStringLiteral("1"));
    EXPECT_TRUE(screen->pinField()->errorText().isEmpty());
    type(field, QStringLiteral("234"));
    QTest::mouseClick(screen->submitButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return gate.page() == AppLockGate::Page::content; }, 5000));
    EXPECT_TRUE(view.shell()->isVisible());
}

TEST(AppLockGate, InputInTheOpenAppIsActivityAndGoesThrough)
{
    ScreenStage stage;
    seedPin(stage, true);
    RootView& view = stage.open(QStringLiteral("/"));
    // A field of the test's own inside the app's page, owned by that page. It shows whether events
    // that the gate watches still reach the widget they were meant for.
    auto* field = new QLineEdit(view.shell()->page());
    field->show();
    field->setFocus();
    AppLockController& lock = stage.container().security().appLock();

    // Moving the clock first makes the check below meaningful: the activity time can equal now
    // only if the key press was noted. The second half does the same for a mouse click.
    stage.clock().advance(30000);
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(lock.lastActivityMs(), stage.clock().nowMs());
    EXPECT_EQ(field->text(), "a");
    stage.clock().advance(30000);
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(lock.lastActivityMs(), stage.clock().nowMs());
}

TEST(AppLockGate, LockingClosesDialogsOverTheAppAndUnlockingGoesBackToIt)
{
    ScreenStage stage;
    seedPin(stage, true);
    RootView& view = stage.open(QStringLiteral("/"));
    // The task is kept and not awaited, since the dialog is to stay open while the app locks.
    // Handling the pending events lets it appear.
    auto question = AlertDialog::ask(view.shell()->page(), {QStringLiteral("Delete?"), QStringLiteral("Really?"),
                                                            QStringLiteral("Cancel"), QStringLiteral("Delete")});
    QApplication::processEvents();
    ASSERT_NE(view.findChild<AlertDialog*>(), nullptr);
    stage.container().security().appLock().lock();
    // Locking has to close the dialog and answer it with false, as if it had been cancelled. Left
    // open, it would stand over the lock screen, and this task would wait for an answer that does
    // not come.
    EXPECT_FALSE(runTask(std::move(question)));
    AppLockGate& gate = gateOf(view);
    EXPECT_EQ(gate.page(), AppLockGate::Page::locked);
    ASSERT_TRUE(gate.lockScreen()->model().state().title == "The app is locked");
    // The lock is opened through the controller and not the screen, and the gate must follow at
    // once, with no event handling in between.
    EXPECT_TRUE(stage.container().security().appLock().unlockWithPin(QStringLiteral("1234")));
    EXPECT_EQ(gate.page(), AppLockGate::Page::content);
    EXPECT_TRUE(view.shell()->isVisible());
}

// --- the settings page -------------------------------------------------------------

TEST(AppLockSettingsScreen, WithoutAPinOnlyTheSwitchAndTheNoteShow)
{
    ScreenStage stage;
    // Nothing is seeded, so there is no PIN. Locking now would have no effect then, which is why
    // its entry must be missing.
    stage.open(QStringLiteral("/app-lock"), narrowLook());
    auto* screen = qobject_cast<AppLockSettingsScreen*>(stage.screen());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(stage.shows(englishTexts().privLockCaption()));
    EXPECT_TRUE(showsSubtitle(stage, englishTexts().privLockNote()));
    EXPECT_FALSE(stage.shows(englishTexts().privLockNow()));
    EXPECT_FALSE(screen->findChild<SwitchTile*>(QStringLiteral("appLockSwitch"))->isChecked());
    stage.grab(QStringLiteral("app_lock_settings_off"));
}

TEST(AppLockSettingsScreen, AStoredOddTimeoutShowsAsMinutesAndBiometricsStayHiddenWhenUnavailable)
{
    ScreenStage stage;
    // Seeded before seedPin, because that helper loads the lock and the timeout is read during the
    // load.
    stage.seed(ScreenStage::Seed().pref(QString::fromLatin1(AppLockController::kTimeoutKey), 7));
    seedPin(stage, true);
    stage.open(QStringLiteral("/app-lock"), narrowLook());
    auto* screen = qobject_cast<AppLockSettingsScreen*>(stage.screen());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(showsSubtitle(stage, QStringLiteral("After 7 minutes")));
    EXPECT_TRUE(stage.shows(englishTexts().privLockNow()));
    auto* choice = screen->findChild<AppDropDown*>(QStringLiteral("appLockTimeoutChoice"));
    ASSERT_NE(choice, nullptr);
    // The drop-down must be able to show the stored 7 as it is; falling back to another entry
    // would show a timeout that is not in force.
    EXPECT_EQ(choice->currentText(), "After 7 minutes");
    EXPECT_EQ(choice->count(), 6);
    EXPECT_FALSE(screen->findChild<SwitchTile*>(QStringLiteral("appLockBiometrics"))->isVisible());
    stage.grab(QStringLiteral("app_lock_settings_on"));
}

// Zero means that idle time does not lock, so it gets a hint in place of a number, and 60 is put
// as an hour and not as 60 minutes.
TEST(AppLockSettingsModel, TimeoutLabels)
{
    const AppLocalizations texts = englishTexts();
    EXPECT_EQ(AppLockSettingsModel::timeoutLabel(texts, 0), texts.privTimeoutNeverHint());
    EXPECT_EQ(AppLockSettingsModel::timeoutLabel(texts, 60), "After an hour");
    EXPECT_EQ(AppLockSettingsModel::timeoutLabel(texts, 7), "After 7 minutes");
}

TEST(AppLockSettingsScreen, AWrongCurrentPinKeepsTheLockAndSaysSo)
{
    ScreenStage stage;
    seedPin(stage, true);
    RootView& view = stage.open(QStringLiteral("/app-lock"));
    ASSERT_TRUE(stage.screen()->open(QStringLiteral("current-pin")));
    CurrentPinDialog* dialog = nullptr;
    // The predicate stores the dialog it finds, so the pointer can be used once the wait has
    // succeeded. The ASSERT ends the test before a null pointer would be used.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = view.findChild<CurrentPinDialog*>()) != nullptr; }, 5000));
    type(dialog->field()->lineEdit(), QStringLiteral("0000"));
    QTest::keyClick(dialog->field()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stage.shows(QStringLiteral("Wrong PIN")); }, 5000));
    // The message alone would not prove that the PIN survived, so the controller is asked as well.
    EXPECT_TRUE(stage.container().security().appLock().hasPin());
}

// --- the PIN dialogs ------------------------------------------------------------------

TEST(CurrentPinDialog, AnEmptySubmitGivesEmptyTextAndCancelGivesNone)
{
    // An empty submit and a cancel must stay apart for the caller: the first gives an optional
    // holding empty text, the second gives no value. The last case types 12 before cancelling, and
    // that text must not come back.
    struct Case {
        const char* typed;
        bool cancel;
        std::optional<QString> expected;
    };
    for (const Case& c :
         {Case{"", false, QString()}, Case{" 12 ", false, QStringLiteral("12")}, Case{"12", true, std::nullopt}}) {
        test::KitStage stage;
        auto asking = CurrentPinDialog::ask(&stage.page(), englishTexts());
        // Lets the dialog appear and take the focus before it is looked up and typed into.
        QApplication::processEvents();
        auto* dialog = stage.window().findChild<CurrentPinDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->field()->lineEdit()->hasFocus());
        type(dialog->field()->lineEdit(), QString::fromLatin1(c.typed));
        if (c.cancel)
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        else
            QTest::keyClick(dialog->field()->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(runTask(std::move(asking)), c.expected) << c.typed;
    }
}

TEST(NewPinDialog, RefusesEmptyAndDifferingPinsAndGivesTheTrimmedOne)
{
    const AppLocalizations texts = englishTexts();
    // Two blank entries match each other, so it is the check for empty text that must refuse them.
    // Trimming comes before the comparison, which is why " 12" and "12 " below count as the same
    // PIN.
    EXPECT_EQ(NewPinDialog::check(texts, QStringLiteral("  "), QStringLiteral("  ")).error, "The code cannot be empty");
    EXPECT_EQ(NewPinDialog::check(texts, QStringLiteral("12"), QStringLiteral("13")).error, "The codes do not match");
    EXPECT_EQ(NewPinDialog::check(texts, QStringLiteral(" 12"), QStringLiteral("12 ")).pin, QStringLiteral("12"));

    test::KitStage stage;
    auto asking = NewPinDialog::ask(&stage.page(), texts);
    QApplication::processEvents();
    auto* dialog = stage.window().findChild<NewPinDialog*>();
    ASSERT_NE(dialog, nullptr);
    type(dialog->firstField()->lineEdit(), QStringLiteral("4321"));
    // Return in the first field moves on to the second and does not submit; in the second field it
    // submits.
    QTest::keyClick(dialog->firstField()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(dialog->secondField()->lineEdit()->hasFocus());
    type(dialog->secondField()->lineEdit(), QStringLiteral("4322"));
    QTest::keyClick(dialog->secondField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(dialog->errorText(), "The codes do not match");
    // Unlike the lock screen, this dialog keeps the typed text after an error. The backspace
    // leaves 432 and clears the message, and the 1 typed next makes 4321, the same as the first
    // field.
    QTest::keyClick(dialog->secondField()->lineEdit(), Qt::Key_Backspace);
    EXPECT_TRUE(dialog->errorText().isEmpty());
    type(dialog->secondField()->lineEdit(), QStringLiteral("1"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // The refused submit above must not have finished the task; it ends with the save and gives
    // the agreed PIN.
    EXPECT_EQ(runTask(std::move(asking)), QStringLiteral("4321"));
}
