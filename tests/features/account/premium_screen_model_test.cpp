// The account page's logic against the fake account server: the status
// rules of each flow, what a sign-in writes, the known e-mail switch, the
// checks of the sign-in and creation dialogs, renaming, deleting, signing
// out and the generated password.
#include "core/app/account_records.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_services.h"
#include "core/network/billing_api_exception.h"
#include "core/storage/routing_repository.h"
#include "core/util/json_qstring.h"
#include "features/account/credential_check.h"
#include "features/account/premium_screen.h"
#include "features/account/random_password.h"
#include "features/container/app_container.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/features/account/account_server_stage.h"
#include "tests/support/doubles/recording_account_questions.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace orbvane {
namespace {

using Json = nlohmann::ordered_json;
using test::runTask;

// The page the model opens when it has no one-time address from the server.
const QUrl kFallback(QStringLiteral("https://site.test/account"));

// The answer to a password login. Unlike identityAnswer() it carries a device as well as the
// address and tokens, and its token values differ, so a test can tell which answer was stored.
Json loginAnswer(const QString& email)
{
    return {{"device", {{"device_id", 5}, {"client_id", "c-5"}, {"ip", "192.0.2.5"}, {"public_key", "pk5"}}},
            {"account_email", email},
            {"access_token", "access-1"},
            {"refresh_token", "refresh-1"}};
}

Json identityAnswer(const QString& email)
{
    return {{"account_email", email}, {"access_token", "access-2"}, {"refresh_token", "refresh-2"}};
}

// Drives the model with a fake server for the network, scripted answers for the dialogs and a list
// that collects the snacks. The model is declared after the server, the app and the dialogs it is
// built with, so it is destroyed before them.
class PremiumModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.started());
        app = std::make_unique<test::AppContainerFixture>(0, server.options());
        // Read before the rest, since the account answer below is keyed by this id and
        // accountPath() puts it into the request paths.
        clientId = routing().getOrCreateClientId();
        container().accounts().answerDeviceStatus(BillingDevice{42, QStringLiteral("active"), std::nullopt});
        // The record comes from the test, never from the server.
        container().accounts().answerAccount(clientId, std::nullopt);
        model = std::make_unique<PremiumScreenModel>(premiumScreenModelDeps(container()), dialogs, english, kFallback);
        // Snacks are recorded by key where they have one, so the tests compare keys instead of
        // translated sentences.
        model->setSnackSink([this](const ShownText& text) { snacks.append(text.keyOrText()); });
    }

    AppContainer& container() { return app->container(); }
    RoutingRepository& routing() { return app->services().routing(); }
    // With the id "c1", accountPath("/password") gives "/app/account/c1/password"; without an
    // argument it is the account itself, the path that account deletion uses.
    QString accountPath(const QString& rest = {}) const { return QStringLiteral("/app/account/") + clientId + rest; }
    // Builds the key under which the server looks up an answer, such as "POST /app/login".
    std::string rule(const QString& method, const QString& path) const { return (method + u' ' + path).toStdString(); }
    // Replaces the account record without a request. Tests that need it in the model wait for
    // activeAccount() afterwards.
    void showAccount(const Json& record)
    {
        container().accounts().answerAccount(clientId, BillingAccount::fromJson(record));
    }
    std::optional<QString> password() { return runTask(routing().getAccountPassword()); }
    // True if either token is left, so expecting false demands that both are gone.
    bool hasTokens()
    {
        return runTask(routing().getAccessToken()).has_value() || runTask(routing().getRefreshToken()).has_value();
    }
    QString lastDialog() const { return dialogs.lastShown() ? dialogs.lastShown()->titleKey : QString(); }

    test::AccountServerStage server;
    std::unique_ptr<test::AppContainerFixture> app;
    const AppLocalizations english = lookupAppLocalizations(LocaleTag::parse(u"en"));
    test::RecordingAccountQuestions dialogs;
    std::unique_ptr<PremiumScreenModel> model;
    QStringList snacks;
    QString clientId;
};

// --- statuses ------------------------------------------------------------------

TEST_F(PremiumModelTest, EachFlowMapsTheServersStatuses)
{
    // This text, not the 409 alone, selects the bound-device dialog: a login refused with the same
    // status and "Conflict" gets the general dialog with the server's detail in it.
    const QString bound = QStringLiteral("Устройство привязано к другому аккаунту");
    struct Case {
        const char* flow;
        int status;
        QString detail;
        QString dialog;
        QString error;
    };
    // An empty dialog means the flow must show none, and an empty error that the page stays
    // without one. Creation reads any other 409 here as a taken login, linking gives 404 a message
    // of its own, and the e-mail flow does so for 400; the remaining failures show the server's
    // detail.
    const QList<Case> cases{
        {"login", 409, bound, "premiumBoundDeviceTitle", ""},
        {"login", 409, "Conflict", "miscGotIt", ""},
        {"login", 400, "Bad password", "miscGotIt", ""},
        {"code", 404, "nope", "", "premiumInvalidCode"},
        {"code", 409, bound, "premiumBoundDeviceTitle", ""},
        {"code", 400, "Bad code", "", "Bad code"},
        {"create", 409, "taken", "", "premiumLoginTaken"},
        {"create", 409, bound, "premiumBoundDeviceTitle", ""},
        {"create", 400, "Weak", "", "Weak"},
        {"email-creds", 400, "no email", "", "premiumSetEmailFirst"},
        {"email-creds", 500, "boom", "", "boom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.flow) + " " + std::to_string(c.status) + " " + c.detail.toStdString());
        const Json failure{{"status", c.status}, {"body", {{"detail", c.detail}}}};
        // The four endpoints fail alike, so the outcome depends on the flow that is run and not on
        // the rules.
        server.rules({{"POST /app/login", failure},
                      {"POST /app/identity/link-by-code", failure},
                      {"POST /app/account/create", failure},
                      {rule("POST", accountPath("/email-credentials")), failure}});
        test::RecordingAccountQuestions::Script& script = dialogs.script();
        // Reset first, so nothing scripted for the previous case carries over. The credentials
        // serve the sign-in and creation dialogs, the answer serves the prompt for a code.
        script = {};
        script.credentials = Credentials{QStringLiteral("anna"), QStringLiteral("pw12")};
        script.answer = QStringLiteral("RN123");
        // The list of shown dialogs grows through the whole loop. Without this count, a case that
        // shows none would be judged by the dialog of an earlier one.
        const qsizetype shownBefore = dialogs.shown().size();
        const QString flow = QString::fromLatin1(c.flow);
        if (flow == QLatin1String("login"))
            runTask(model->loginAsOther());
        else if (flow == QLatin1String("code"))
            runTask(model->linkByCode());
        else if (flow == QLatin1String("create"))
            runTask(model->createAccount());
        else
            runTask(model->emailCredentials());
        const bool dialogShown = dialogs.shown().size() > shownBefore;
        EXPECT_EQ(dialogShown ? lastDialog() : QString(), c.dialog);
        if (c.dialog == QLatin1String("miscGotIt")) {
            EXPECT_EQ(dialogs.lastShown()->text, c.detail);
        }
        // The model is shared by the cases, so this also proves that an old error is cleared: the
        // code flow's 409 expects none right after its 404 has set one.
        EXPECT_EQ(model->state().error.keyOrText(), c.error);
        EXPECT_FALSE(model->state().busy);
        // A refused flow must not leave an address or a token in the slot.
        EXPECT_EQ(routing().getAccountEmail(), std::nullopt);
        EXPECT_FALSE(hasTokens());
    }
}

TEST_F(PremiumModelTest, RecoveryAfterTheBoundDialogSaysWhatTheServerDid)
{
    struct Case {
        Json answer;
        QString text;
    };
    // The three answers are no linked address, a mail that was sent and a mail that could not be
    // sent. The last one has no masked address, so its sentence has a gap after "Account email:".
    const QList<Case> cases{
        {{{"has_email", false}}, "That account has no linked email. Sign in with a password or via Quillet."},
        {{{"has_email", true}, {"email_masked", "a***@x.org"}, {"email_sent", true}},
         "A password reset email was sent to a***@x.org. Open the link, set a new password and sign in."},
        {{{"has_email", true}, {"email_sent", false}},
         "Account email: . Sending the email is unavailable right now — try later or sign in via Quillet."},
    };
    for (const Case& c : cases) {
        // The login is refused as bound, the scripted yes accepts the offer in that dialog, and
        // the model then posts to recover-bound. Its answer fills the recovery dialog checked
        // below.
        server.rules(
            {{"POST /app/login", {{"status", 409}, {"body", {{"detail", "Устройство привязано к другому аккаунту"}}}}},
             {rule("POST", accountPath("/recover-bound")), {{"body", c.answer}}}});
        dialogs.script() = {};
        dialogs.script().credentials = Credentials{QStringLiteral("anna"), QStringLiteral("pw12")};
        dialogs.script().yes = true;
        runTask(model->loginAsOther());
        ASSERT_EQ(lastDialog(), "premiumRecoverTitle");
        EXPECT_EQ(dialogs.lastShown()->text, c.text);
        EXPECT_FALSE(model->state().busy);
    }
}

// --- signing in ------------------------------------------------------------------

TEST_F(PremiumModelTest, LoginWritesTheSlotAndKeepsWhatWasWrittenWhenTheVpnStepFails)
{
    // Only the login has a rule. The steps after it get no prepared answer, which is why the end
    // of this test accepts two outcomes.
    server.rules({{"POST /app/login", {{"body", loginAnswer("anna@x.org")}}}});
    dialogs.script().credentials = Credentials{QStringLiteral("anna"), QStringLiteral("  spaced  ")};
    runTask(model->loginAsOther());
    const QList<Json> requests = server.requests();
    // Looked up by path, because the flow may log other requests around the login.
    const auto login =
        std::find_if(requests.begin(), requests.end(), [](const Json& r) { return r["path"] == "/app/login"; });
    ASSERT_NE(login, requests.end());
    const Json body = Json::parse((*login)["body"].get<std::string>());
    // A login password goes out exactly as typed, as spaces can be part of it. Creation trims
    // instead.
    EXPECT_EQ(body["password"], "  spaced  ");
    // The e-mail, the typed password and the tokens are written before the
    // VPN configuration is fetched again.
    EXPECT_EQ(routing().getAccountEmail(), QStringLiteral("anna@x.org"));
    EXPECT_EQ(password(), QStringLiteral("  spaced  "));
    EXPECT_EQ(runTask(routing().getAccessToken()), QStringLiteral("access-1"));
    EXPECT_EQ(runTask(routing().getRefreshToken()), QStringLiteral("refresh-1"));
    const bool signedIn = snacks.contains(QStringLiteral("premiumLoggedIn"));
    // Whether the last step succeeds is left open here: either the success snack or the dialog
    // with a failure will do, as long as the writes above have happened.
    EXPECT_TRUE(signedIn || lastDialog() == QLatin1String("miscGotIt"));
    EXPECT_FALSE(model->state().busy);
}

TEST_F(PremiumModelTest, AKnownEmailSwitchesSlotsWithoutAskingTheServer)
{
    const QString original = clientId;
    const QString other = runTask(routing().addAccountSlot());
    runTask(routing().updateSlotMeta(other, QStringLiteral("Anna@X.org")));
    // The test has to start from the original slot, whichever one is active after the new slot was
    // added.
    runTask(routing().switchActiveSlot(original));
    // The slots were changed directly in the repository, so the notifier has to drop the id it
    // holds.
    container().accounts().activeSlotId().invalidate();
    // The current slot is the first (legacy) one, so it stays listed.
    server.rules({{"POST /app/login", {{"body", loginAnswer("anna@x.org")}}}});
    dialogs.script().credentials = Credentials{QStringLiteral("anna@x.org"), QStringLiteral("pw")};
    runTask(model->loginAsOther());
    EXPECT_TRUE(server.requestLines().filter(QStringLiteral("/app/login")).isEmpty());
    EXPECT_EQ(routing().getOrCreateClientId(), other);
    EXPECT_EQ(container().accounts().activeSlotId().state(), other);
    EXPECT_EQ(snacks.value(0), "premiumAccountAlreadyAdded");
    EXPECT_FALSE(model->state().busy);
}

TEST_F(PremiumModelTest, DialogChecksTrimWhatTheyShould)
{
    struct Case {
        bool create;
        QString login;
        QString password;
        std::optional<Credentials> credentials;
        QString error;
    };
    // Signing in trims the login but not the password, so three spaces pass as a password.
    // Creation trims both and allows a blank login; " abc " fails with three characters left,
    // while " abcd " passes with four.
    const QList<Case> cases{
        {false, "   ", "pw", std::nullopt, "premiumLoginNeedBoth"},
        {false, " anna ", "", std::nullopt, "premiumLoginNeedBoth"},
        {false, " anna ", "   ", Credentials{"anna", "   "}, ""},
        {true, "", " abc ", std::nullopt, "premiumPasswordRequired"},
        {true, "  ", " abcd ", Credentials{"", "abcd"}, ""},
        {true, " bob ", "abcd", Credentials{"bob", "abcd"}, ""},
    };
    for (const Case& c : cases) {
        const CredentialCheck check = c.create ? CredentialCheck::forNewAccount(english, c.login, c.password)
                                               : CredentialCheck::forLogin(english, c.login, c.password);
        EXPECT_EQ(check.credentials, c.credentials) << c.login.toStdString() << "/" << c.password.toStdString();
        EXPECT_EQ(check.error.key, c.error);
    }
}

TEST_F(PremiumModelTest, CreatingWithoutALoginSendsNoUsernameAndStoresTheTrimmedPassword)
{
    // The suggestion fails on purpose: the dialog must then open with an empty login, and the
    // creation must still go ahead.
    server.rules({{"GET /app/suggest-login", {{"status", 500}}},
                  {"POST /app/account/create", {{"body", identityAnswer("u123@x.org")}}}});
    // Takes the credentials from the real check, so the model receives what the dialog would hand
    // over: an empty login and "abcd".
    dialogs.script().credentials =
        CredentialCheck::forNewAccount(english, QStringLiteral(" "), QStringLiteral(" abcd ")).credentials;
    runTask(model->createAccount());
    EXPECT_EQ(dialogs.suggestedLogin(), QString());
    const QList<Json> requests = server.requests();
    const auto create = std::find_if(requests.begin(), requests.end(),
                                     [](const Json& r) { return r["path"] == "/app/account/create"; });
    ASSERT_NE(create, requests.end());
    const Json body = Json::parse((*create)["body"].get<std::string>());
    // A blank login means that the field is left out, not sent as an empty string.
    EXPECT_FALSE(body.contains("username"));
    EXPECT_EQ(body["password"], "abcd");
    EXPECT_EQ(password(), QStringLiteral("abcd"));
    // The address comes from the server's answer, since no login was typed.
    EXPECT_EQ(routing().getAccountEmail(), QStringLiteral("u123@x.org"));
    EXPECT_EQ(snacks.value(0), "premiumAccountCreated");
}

TEST_F(PremiumModelTest, ABlankCodeOrContactEmailSendsNothing)
{
    // One scripted answer serves both prompts, the code and the contact e-mail.
    dialogs.script().answer = QStringLiteral("   ");
    runTask(model->linkByCode());
    runTask(model->setEmail());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(model->state().busy);
}

// --- the credentials card ---------------------------------------------------------

TEST_F(PremiumModelTest, LoginOnlyQrMakesNoRequest)
{
    // The login in the QR is the part before the first @, so this address with two of them still
    // gives "anna".
    showAccount({{"email", "anna@x.org@y"}, {"devices", Json::array()}});
    // The record must have arrived before the QR is built, because the login is taken from it.
    runTask(container().accounts().activeAccount().future());
    // No password is stored or entered, whether the prompt is dismissed or left at the script's
    // defaults. Both end in a code without the p parameter.
    for (const bool dismiss : {false, true}) {
        dialogs.script() = {};
        dialogs.script().dismiss = dismiss;
        runTask(model->showLoginQr());
        ASSERT_TRUE(dialogs.qr());
        EXPECT_EQ(dialogs.qr()->payload, "orbvane://login?u=anna");
        EXPECT_EQ(dialogs.qr()->caption.key, "premiumQrLoginOnlyHint");
        // A generated password is offered in the prompt even though it is not used here.
        EXPECT_EQ(dialogs.generatedPassword().size(), 12);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(PremiumModelTest, ASetQrPasswordGoesToTheServerThenThisDevice)
{
    showAccount({{"email", "anna"}, {"devices", Json::array()}});
    runTask(container().accounts().activeAccount().future());
    server.rules({{rule("POST", accountPath("/password")), {{"body", Json::object()}}}});
    dialogs.script().answer = QStringLiteral(" s3cret ");
    runTask(model->showLoginQr());
    // The spaces around the answer are gone from the stored password and from the payload alike.
    EXPECT_EQ(password(), QStringLiteral("s3cret"));
    ASSERT_TRUE(dialogs.qr());
    EXPECT_EQ(dialogs.qr()->payload, "orbvane://login?u=anna&p=s3cret");
    EXPECT_EQ(dialogs.qr()->caption.key, "premiumScanQrHint");
    EXPECT_EQ(snacks.value(0), "premiumQrPasswordSaved");
}

TEST_F(PremiumModelTest, TheCabinetOpensTheOneTimeAddressOrTheFallbackPage)
{
    server.rules({{rule("POST", accountPath("/cabinet-login-token")),
                   {{"body", {{"login_url", "https://site.test/once?t=1"}}}}}});
    runTask(model->openCabinet());
    // Without a rule for the token request there is no one-time address, so the second call must
    // fall back to the fixed page.
    server.rules(Json::object());
    runTask(model->openCabinet());
    const QList<QVariantList> opened = app->platform().callsOf(QStringLiteral("openUrl"));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].value(0).toUrl(), QUrl(QStringLiteral("https://site.test/once?t=1")));
    EXPECT_EQ(opened[1].value(0).toUrl(), kFallback);
}

// --- devices and the account -------------------------------------------------------

class PremiumDevicesTest : public PremiumModelTest {
protected:
    // Adds an account with two devices and a signed-in slot, so tests can see what is kept and
    // what is erased. The base goes first, because showAccount() needs the app and the client id
    // it sets up.
    void SetUp() override
    {
        PremiumModelTest::SetUp();
        // The first device has a name, a status and the current mark. The second lacks all three,
        // which brings out the defaults.
        showAccount({{"email", "anna@x.org"},
                     {"contact_email", ""},
                     {"has_password", true},
                     {"devices",
                      {{{"device_id", 1},
                        {"created_at", "2026-03-01T10:00:00Z"},
                        {"name", "Mac"},
                        {"ip", "10.0.0.1"},
                        {"is_current", true},
                        {"status", "blocked"}},
                       {{"device_id", 2}, {"created_at", "2026-03-01T10:00:00Z"}, {"ip", "10.0.0.2"}}}}});
        runTask(container().accounts().activeAccount().future());
        runTask(routing().setAccountEmail(QStringLiteral("anna@x.org")));
        runTask(routing().setAccountPassword(QStringLiteral("pw")));
        runTask(routing().setTokens(QStringLiteral("a"), QStringLiteral("r")));
    }
};

TEST_F(PremiumDevicesTest, TilesNameTheDeviceOrItsAddress)
{
    const PremiumView& view = model->state();
    ASSERT_EQ(view.devices.size(), 2);
    EXPECT_EQ(view.devices[0].title, "Mac");
    // Address, status and current mark are joined in this order, and parts that are missing are
    // left out. The unnamed second device has its address as title and subtitle.
    EXPECT_EQ(view.devices[0].subtitle, "10.0.0.1 · blocked · current");
    EXPECT_EQ(view.devices[1].title, "10.0.0.2");
    EXPECT_EQ(view.devices[1].subtitle, "10.0.0.2");
    EXPECT_EQ(view.login, "anna");
    ASSERT_TRUE(view.passwordRow);
}

TEST_F(PremiumDevicesTest, RenameSendsOnlyANewName)
{
    server.rules({{rule("PATCH", accountPath("/devices/1")),
                   {{"body", {{"device_id", 1}, {"created_at", "2026-03-01T10:00:00Z"}, {"ip", "10.0.0.1"}}}}}});
    // The current name, an empty one, a blank one and the current name with spaces: the name is
    // trimmed before it is compared, so none of these counts as a change.
    for (const QString& answer :
         {QStringLiteral("Mac"), QStringLiteral(""), QStringLiteral("   "), QStringLiteral(" Mac ")}) {
        dialogs.script().deviceName = answer;
        runTask(model->renameDevice(1));
    }
    EXPECT_TRUE(server.requests().isEmpty());
    dialogs.script().deviceName = QStringLiteral("  Work Mac  ");
    runTask(model->renameDevice(1));
    const QList<Json> requests = server.requests();
    // The log was still empty before this rename, so the single entry must belong to it.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(Json::parse(requests[0]["body"].get<std::string>())["name"], "Work Mac");
}

TEST_F(PremiumDevicesTest, DeletingADeviceTheServerNoLongerKnowsSaysSo)
{
    // A 404 means the device is already gone, and the page says so with its own message instead of
    // the server's detail.
    server.rules({{rule("DELETE", accountPath("/devices/2")), {{"status", 404}, {"body", {{"detail", "gone"}}}}}});
    dialogs.script().yes = true;
    runTask(model->deleteDevice(2));
    EXPECT_EQ(lastDialog(), "premiumDeleteDeviceTitle");
    // The two escapes are the Unicode marks that isolate a text's direction, so a name written
    // right to left cannot reorder the sentence around it. This device has no name, so its address
    // stands in.
    EXPECT_EQ(dialogs.lastShown()->text, english.premiumDeleteDeviceBody(QStringLiteral("\u206810.0.0.2\u2069")));
    EXPECT_EQ(model->state().error.key, "premiumDeviceAlreadyRemoved");
    EXPECT_FALSE(model->state().busy);
}

TEST_F(PremiumDevicesTest, DeclinedConfirmationsSendNothing)
{
    // Closing a dialog without an answer must count as a no.
    for (const bool dismiss : {false, true}) {
        dialogs.script() = {};
        dialogs.script().dismiss = dismiss;
        dialogs.script().yes = false;
        runTask(model->deleteDevice(2));
        runTask(model->deleteCurrentDevice(1));
        // The current device gets a different warning from the others. It is checked here, before
        // the next two calls can show dialogs of their own.
        EXPECT_EQ(dialogs.lastShown()->text, english.premiumDeleteThisDeviceBody(QStringLiteral("\u2068Mac\u2069")));
        runTask(model->logout());
        runTask(model->deleteAccount());
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(model->state().busy);
    EXPECT_EQ(password(), QStringLiteral("pw"));
}

TEST_F(PremiumDevicesTest, SigningOutForgetsTheCredentialsOnlyAfterTheServerAgreed)
{
    struct Case {
        const char* action;
        QString method;
        QString path;
    };
    // The empty path stands for the account itself, so deletion goes to accountPath() with nothing
    // added.
    const QList<Case> cases{{"logout", "POST", "/logout"},
                            {"delete-this-device", "DELETE", "/devices/1"},
                            {"delete-account", "DELETE", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Written again for each case, since the successful half of the previous one has erased
        // them.
        runTask(routing().setAccountEmail(QStringLiteral("anna@x.org")));
        runTask(routing().setAccountPassword(QStringLiteral("pw")));
        runTask(routing().setTokens(QStringLiteral("a"), QStringLiteral("r")));
        dialogs.script().yes = true;
        // Called twice per case, first with the server refusing and then with it agreeing.
        const auto run = [&] {
            const QString action = QString::fromLatin1(c.action);
            if (action == QLatin1String("logout"))
                runTask(model->logout());
            else if (action == QLatin1String("delete-this-device"))
                runTask(model->deleteCurrentDevice(1));
            else
                runTask(model->deleteAccount());
        };
        // The refusal comes first: the credentials must survive it, or the user would be signed
        // out here while the server still counts the device as signed in.
        server.rules({{rule(c.method, accountPath(c.path)), {{"status", 500}, {"body", {{"detail", "down"}}}}}});
        run();
        EXPECT_EQ(model->state().error.text, "down");
        EXPECT_EQ(password(), QStringLiteral("pw"));
        EXPECT_TRUE(hasTokens());
        server.rules({{rule(c.method, accountPath(c.path)), {{"body", Json::object()}}}});
        run();
        // The error "down" from the refused attempt must be gone as well.
        EXPECT_TRUE(model->state().error.isEmpty());
        EXPECT_EQ(routing().getAccountEmail(), std::nullopt);
        EXPECT_EQ(password(), std::nullopt);
        EXPECT_FALSE(hasTokens());
        // Signing out empties the slot but keeps its client id.
        EXPECT_EQ(routing().getOrCreateClientId(), clientId);
    }
}

TEST_F(PremiumDevicesTest, AccountDeletionRefusedWith409OpensTheCabinet)
{
    // This status is not shown as an error; the user is sent to the account page instead. The
    // token request has no rule, so the fallback address is the one opened.
    server.rules({{rule("DELETE", accountPath()), {{"status", 409}, {"body", {{"detail", "balance"}}}}}});
    dialogs.script().yes = true;
    runTask(model->deleteAccount());
    EXPECT_TRUE(model->state().error.isEmpty());
    const QList<QVariantList> opened = app->platform().callsOf(QStringLiteral("openUrl"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].value(0).toUrl(), kFallback);
    // The account still exists after the refusal, so its password stays.
    EXPECT_EQ(password(), QStringLiteral("pw"));
}

// --- the generated password ------------------------------------------------------

TEST(RandomPassword, DrawsEveryLetterOfTheAlphabetEvenly)
{
    const QString alphabet = QString::fromLatin1(kPasswordAlphabet);
    // The expected count below divides by this size.
    ASSERT_EQ(alphabet.size(), 56);
    std::map<QChar, int> counts;
    constexpr int kSamples = 10000;
    for (int i = 0; i < kSamples; ++i) {
        const QString password = randomPassword();
        ASSERT_EQ(password.size(), 12);
        for (const QChar c : password) {
            ASSERT_TRUE(alphabet.contains(c)) << QString(c).toStdString();
            ++counts[c];
        }
    }
    // A letter that was never drawn has no entry in the map, so the loop below would pass over it;
    // the number of entries catches that.
    ASSERT_EQ(counts.size(), 56u);
    // 10000 passwords of 12 letters make 120000 draws, or about 2143 per letter. The 15% margin
    // allows roughly 1822 to 2464, about seven standard deviations either way, so an even
    // generator practically never fails by chance.
    const double expected = kSamples * 12.0 / 56;
    for (const auto& [letter, count] : counts)
        EXPECT_NEAR(count, expected, expected * 0.15) << QString(letter).toStdString();
}

} // namespace
} // namespace orbvane
