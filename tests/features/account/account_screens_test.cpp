// The account pages offscreen: what "/premium" shows with an account and
// without one, the confirmation page without a token, and the reset page's
// code from the link.
#include "core/app/account_records.h"
#include "core/util/json_qstring.h"
#include "features/account/confirm_login_screen.h"
#include "features/account/kit_account_questions.h"
#include "features/account/premium_screen.h"
#include "features/account/reset_password_screen.h"
#include "features/container/app_container.h"
#include "features/shell/app_shell.h"
#include "features/shell/root_view.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_text_field.h"
#include "features/widgets/dialog_card.h"
#include "features/widgets/themed_icon.h"
#include "tests/support/screens/screen_stage.h"
#include "theme/theme_scope.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using Json = nlohmann::ordered_json;
using test::ScreenStage;

// Lets the page work until the text appears or 20 seconds have passed, and returns whether it is
// there. The limit makes the caller's ASSERT fail where the run would otherwise hang.
bool waitUntilShown(ScreenStage& stage, const QString& text)
{
    QElapsedTimer waited;
    waited.start();
    while (!stage.shows(text) && waited.elapsed() < 20000) {
        stage.settle();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Asked again, so that a text which appeared in the last round counts even when the time has
    // run out.
    return stage.shows(text);
}

// An account with two devices: 11 has a name and is the current one, 12 has no name and is
// blocked. Expected texts such as "Devices (2)" follow from these fields.
Json accountRecord()
{
    return {
        {"email", "anna.k@halvora.test"},
        {"contact_email", ""},
        {"has_password", true},
        {"devices",
         {{{"device_id", 11},
           {"created_at", "2026-03-01T10:00:00Z"},
           {"name", "MacBook Air"},
           {"ip", "192.0.2.10"},
           {"is_current", true}},
          {{"device_id", 12}, {"created_at", "2026-03-01T10:00:00Z"}, {"ip", "198.51.100.7"}, {"status", "blocked"}}}}};
}

TEST(AccountScreens, PremiumShowsTheAccountWithItsDevices)
{
    ScreenStage stage;
    // Slot, account and device status are seeded before the page opens and reads them.
    stage.seed(ScreenStage::Seed().slot("slot-a", "anna.k@halvora.test").account(accountRecord()));
    stage.seed(
        Json{{"deviceStatus", {{"device_id", 11}, {"client_id", "c-11"}, {"ip", "192.0.2.11"}, {"public_key", "pk11"}}},
             {"password", "Xk7pQm2Rt9aB"}});
    stage.open(QStringLiteral("/premium"));
    ASSERT_TRUE(waitUntilShown(stage, QStringLiteral("anna.k")));
    EXPECT_TRUE(stage.shows(QStringLiteral("Devices (2)")));
    EXPECT_TRUE(stage.shows(QStringLiteral("MacBook Air")));
    EXPECT_TRUE(stage.shows(QStringLiteral("192.0.2.10 · current")));
    EXPECT_TRUE(stage.shows(QStringLiteral("198.51.100.7 · blocked")));
    // The stored password shows only masked.
    EXPECT_FALSE(stage.shows(QStringLiteral("Xk7pQm2Rt9aB")));
    EXPECT_TRUE(stage.shows(QStringLiteral("Sign out of account")));
    // Deleting the account is drawn as the destructive action it is.
    auto* remove = stage.view().findChild<AppButton*>(QStringLiteral("premiumDeleteAccount"));
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->isDestructive());
    EXPECT_EQ(remove->contentColor(), ThemeScope::of(remove).colors().error);
    stage.grab(QStringLiteral("premium-account"));
}

// A refused sign-in is told in an alert in the error container's colours:
// the error icon over the centred text, and one centred button that closes
// it.
TEST(AccountScreens, ASignInErrorIsAnAlertInTheErrorColours)
{
    // A new stage for each theme, so that nothing of one pass carries over into the other.
    for (const bool dark : {false, true}) {
        ScreenStage stage;
        stage.seed(ScreenStage::Seed().slot("slot-a", "").account(nullptr));
        stage.open(QStringLiteral("/premium"), {.width = 400, .height = 800, .dark = dark});
        // Shows the alert directly, so no sign-in has to be made to fail first.
        KitAccountQuestions dialogs(stage.screen(), stage.view().shell()->screenContext());
        auto showing = dialogs.showLoginError(QStringLiteral("Invalid login or password"));
        stage.settle();
        auto* card = stage.view().findChild<DialogCard*>();
        ASSERT_NE(card, nullptr);
        const ColorScheme& colors = ThemeScope::of(card).colors();
        // Sampled in the middle of the width, 4 pixels below the top, where the card's own
        // background shows above the icon.
        EXPECT_EQ(card->grab().toImage().pixelColor(card->width() / 2, 4).rgb(), colors.errorContainer.rgb());
        const auto* icon = card->findChild<ThemedIcon*>();
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->name(), AppIcons::Name::Error);
        EXPECT_EQ(icon->height(), 40);
        QLabel* message = nullptr;
        for (QLabel* label : card->findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("Invalid login or password"))
                message = label;
        }
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->alignment() & Qt::AlignHCenter);
        EXPECT_EQ(message->palette().color(QPalette::WindowText), colors.onErrorContainer);
        auto* gotIt = card->findChild<AppButton*>(QStringLiteral("loginErrorGotIt"));
        ASSERT_NE(gotIt, nullptr);
        EXPECT_EQ(gotIt->contentColor(), colors.onErrorContainer);
        const QRect button = gotIt->geometry();
        // Compares the left and right margins. QRect::right() is left + width - 1, hence the extra
        // 1: in a card 300 wide, a button at 100 with width 100 has right() 199, and both margins
        // are 100. Up to two pixels of difference pass.
        EXPECT_LE(std::abs(button.left() - (card->width() - 1 - button.right())), 2);
        stage.grab(dark ? QStringLiteral("login-error-dark") : QStringLiteral("login-error-light"));
        gotIt->click();
        stage.settle();
        // The task stays pending while the alert is open; the click has to complete it.
        EXPECT_TRUE(showing.isReady());
    }
}

// The page updates its controls in place: a reload of the account and the
// device list, or the password shown and hidden again, leaves the keyboard
// focus (and the screen reader's place) on the control that had it.
TEST(AccountScreens, PremiumKeepsTheFocusedControlAcrossStateChanges)
{
    ScreenStage stage;
    stage.seed(ScreenStage::Seed().slot("slot-a", "anna.k@halvora.test").account(accountRecord()));
    stage.seed(
        Json{{"deviceStatus", {{"device_id", 11}, {"client_id", "c-11"}, {"ip", "192.0.2.11"}, {"public_key", "pk11"}}},
             {"password", "Xk7pQm2Rt9aB"}});
    stage.open(QStringLiteral("/premium"));
    ASSERT_TRUE(waitUntilShown(stage, QStringLiteral("anna.k")));
    auto* screen = qobject_cast<PremiumScreen*>(stage.screen());
    ASSERT_NE(screen, nullptr);
    // A reload publishes at least twice (loading, then the answers); the
    // toggle shows the stored password.
    int changes = 0;
    // The screen is the connection's context, so the counter is no longer called once the screen
    // is gone.
    QObject::connect(&screen->model(), &NotifierBase::changed, screen, [&changes] { ++changes; });
    // The loading flags alone could be clear before the reload has begun, so two signals are
    // required as well.
    const auto reloaded = [&] {
        return changes >= 2 && !stage.container().accounts().activeAccount().state().isLoading() &&
               !stage.container().accounts().deviceStatus().state().isLoading();
    };
    // The toggle reloads nothing, so its end is seen by the plain password on the page.
    const auto passwordShown = [&] { return stage.shows(QStringLiteral("Xk7pQm2Rt9aB")); };
    struct Case {
        QString control;
        bool reload;
    };
    // The rename button belongs to device 12 and so covers a control inside the device list. The
    // toggle comes last, as it leaves the password visible.
    for (const Case& step :
         {Case{QStringLiteral("premiumLogout"), true}, Case{QStringLiteral("premiumRename-12"), true},
          Case{QStringLiteral("premiumPasswordToggle"), false}}) {
        SCOPED_TRACE(step.control.toStdString());
        // QPointer turns null if the page deletes the control, so the checks below don't use a
        // dangling pointer.
        QPointer<QAbstractButton> control = screen->findChild<QAbstractButton*>(step.control);
        ASSERT_NE(control, nullptr);
        control->setFocus(Qt::TabFocusReason);
        // Without this the last check could not tell a kept focus from one that was never set.
        ASSERT_EQ(screen->window()->focusWidget(), control.data());
        // Signals from earlier steps must not count towards the two that this reload needs.
        changes = 0;
        if (step.reload)
            screen->model().refresh();
        else
            control->click();
        QElapsedTimer waited;
        waited.start();
        while (!(step.reload ? reloaded() : passwordShown()) && waited.elapsed() < 20000) {
            stage.settle();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // Separates a wait that timed out from a lost focus: the focus is checked only after the
        // change has arrived.
        ASSERT_TRUE(step.reload ? reloaded() : passwordShown());
        EXPECT_EQ(screen->window()->focusWidget(), control.data());
    }
}

TEST(AccountScreens, PremiumWithoutAnAccountOffersSigningIn)
{
    ScreenStage stage;
    // A slot without an e-mail and a null account make the signed-out state. The device status is
    // seeded apart from it, so the device id can still be shown.
    stage.seed(ScreenStage::Seed().slot("slot-a", "").account(nullptr));
    stage.seed(Json{
        {"deviceStatus", {{"device_id", 42}, {"client_id", "c-42"}, {"ip", "192.0.2.42"}, {"public_key", "pk42"}}}});
    stage.open(QStringLiteral("/premium"));
    ASSERT_TRUE(waitUntilShown(stage, QStringLiteral("Create account")));
    EXPECT_TRUE(stage.shows(QStringLiteral("Sign in / code")));
    EXPECT_TRUE(stage.shows(QStringLiteral("Sign in with a QR code")));
    // Waited for separately, as the device status is loaded apart from the account and may arrive
    // later.
    EXPECT_TRUE(waitUntilShown(stage, QStringLiteral("Device ID: #42")));
    stage.grab(QStringLiteral("premium-none"));
}

TEST(AccountScreens, ConfirmationWithoutATokenSaysSoAndLeadsToTheAccount)
{
    ScreenStage stage;
    // The route has no query, so there is no token for the page to confirm.
    stage.open(QStringLiteral("/confirm-login"));
    ASSERT_TRUE(waitUntilShown(stage, QStringLiteral("The link has no token.")));
    EXPECT_TRUE(stage.shows(QStringLiteral("Go to «Subscription»")));
}

TEST(AccountScreens, ResetTakesTheCodeFromTheLink)
{
    // With the query the field must hold "abc"; without it the page still opens and the field
    // stays empty.
    for (const auto& [route, code] : {std::pair{QStringLiteral("/reset-password?token=abc"), QStringLiteral("abc")},
                                      std::pair{QStringLiteral("/reset-password"), QString()}}) {
        ScreenStage stage;
        stage.open(route);
        auto* screen = qobject_cast<ResetPasswordScreen*>(stage.screen());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->codeField()->text(), code);
    }
}

} // namespace
} // namespace orbvane
