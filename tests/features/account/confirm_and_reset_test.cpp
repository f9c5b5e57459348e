// The e-mail confirmation and password reset pages' logic against the fake
// account server.
#include "core/storage/routing_repository.h"
#include "core/util/json_qstring.h"
#include "features/account/confirm_login_screen.h"
#include "features/account/reset_password_screen.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/features/account/account_server_stage.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using Json = nlohmann::ordered_json;
using test::runTask;

// Gives each test a fresh server and an app whose billing addresses point at it. The server is
// declared before the app, so it outlives the app on destruction.
class AccountLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs with a null
        // app.
        ASSERT_TRUE(server.started());
        app = std::make_unique<test::AppContainerFixture>(0, server.options());
    }
    RoutingRepository& routing() { return app->services().routing(); }
    std::optional<QString> password() { return runTask(routing().getAccountPassword()); }

    test::AccountServerStage server;
    std::unique_ptr<test::AppContainerFixture> app;
    const AppLocalizations english = lookupAppLocalizations(LocaleTag::parse(u"en"));
};

TEST_F(AccountLinksTest, ConfirmationOutcomes)
{
    // A null and an empty token end in the same error. The stored address changes only in the
    // login confirmation that returns an e-mail: a contact change leaves it alone even when the
    // answer carries "c@x", and an answer without an e-mail still counts as confirmed, with
    // nothing after the colon.
    const struct {
        std::optional<QString> token;
        bool contact;
        Json rule;
        QString status;
        QString message;
        std::optional<QString> stored;
    } cases[] = {
        {std::nullopt, false, Json::object(), "err", "The link has no token.", std::nullopt},
        {QString(), true, Json::object(), "err", "The link has no token.", std::nullopt},
        {"t1",
         true,
         {{"POST /auth/confirm-contact-change", {{"body", {{"applied", true}, {"contact_email", "c@x"}}}}}},
         "ok",
         "Email changed: c@x",
         std::nullopt},
        {"t1",
         true,
         {{"POST /auth/confirm-contact-change", {{"body", {{"applied", false}}}}}},
         "ok",
         "Confirmed. To complete the change you also need to confirm the second email (a message with a link). The "
         "email will change only after both confirmations.",
         std::nullopt},
        {"t1",
         false,
         {{"POST /auth/confirm-login", {{"body", Json::object()}}}},
         "ok",
         "Login confirmed: ",
         std::nullopt},
        {"t1",
         false,
         {{"POST /auth/confirm-login", {{"body", {{"email", "a@x"}}}}}},
         "ok",
         "Login confirmed: a@x",
         QStringLiteral("a@x")},
        {"t1",
         false,
         {{"POST /auth/confirm-login", {{"status", 400}, {"body", {{"detail", "Bad token"}}}}}},
         "err",
         "Bad token",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // Cleared for each case, because the one that stores "a@x" is followed by one that expects
        // no address.
        runTask(routing().setAccountEmail(std::nullopt));
        server.rules(c.rule);
        server.clearLog();
        ConfirmLoginModel model(confirmLoginModelDeps(app->container()), c.token, c.contact, english);
        runTask(model.confirm());
        EXPECT_EQ(model.state().status, c.status);
        EXPECT_EQ(model.state().message.text, c.message);
        EXPECT_EQ(routing().getAccountEmail(), c.stored);
        // The message alone would not show that the request was held back; the log, emptied above,
        // does.
        if (!c.token || c.token->isEmpty()) {
            EXPECT_TRUE(server.requests().isEmpty());
        }
    }
}

TEST_F(AccountLinksTest, ResetChecksBeforeSending)
{
    ResetPasswordModel model(resetPasswordModelDeps(app->container()), english);
    // These three calls must stop at the local checks. Each leaves one input unusable, and the
    // error key shows which check refused it.
    runTask(model.sendLink(QStringLiteral("   ")));
    EXPECT_EQ(model.state().error.key, "familyEnterEmail");
    runTask(model.reset(QString(), QStringLiteral("  "), QStringLiteral("abcd")));
    EXPECT_EQ(model.state().error.key, "familyPasteCode");
    // Seven characters as typed, but three once trimmed, and the trimmed length counts. The four
    // of "abcd" get through in the tests below.
    runTask(model.reset(QString(), QStringLiteral("code"), QStringLiteral("  abc  ")));
    EXPECT_EQ(model.state().error.key, "familyPasswordMin8");
    EXPECT_TRUE(server.requests().isEmpty());

    server.rules({{"POST /auth/forgot", {{"body", Json::object()}}}});
    runTask(model.sendLink(QStringLiteral(" a@x ")));
    EXPECT_EQ(model.state().info.key, "familyResetEmailSent");
    EXPECT_TRUE(model.state().error.isEmpty());
    // The log keeps the request body as a string of JSON, so it is parsed a second time here. The
    // address went out without its spaces.
    EXPECT_EQ(Json::parse(server.requests().last()["body"].get<std::string>())["email"], "a@x");
}

TEST_F(AccountLinksTest, ANewPasswordIsKeptOnlyForThisSlotsAccount)
{
    // With no address in the slot, the new password is kept whatever the field says. Otherwise the
    // two addresses must match, ignoring case and outer spaces; a blank field is no match.
    const struct {
        std::optional<QString> slotEmail;
        QString fieldEmail;
        bool stored;
    } cases[] = {
        {std::nullopt, "someone@x", true},
        {QStringLiteral("Anna@X.org"), " anna@x.org ", true},
        {QStringLiteral("anna@x.org"), "bob@x.org", false},
        {QStringLiteral("anna@x.org"), "", false},
    };
    server.rules({{"POST /auth/reset", {{"body", Json::object()}}}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fieldEmail.toStdString());
        runTask(routing().setAccountEmail(c.slotEmail));
        // A known earlier value tells a password left alone from one that was replaced, and wipes
        // the result of the previous case.
        runTask(routing().setAccountPassword(QStringLiteral("old")));
        ResetPasswordModel model(resetPasswordModelDeps(app->container()), english);
        QStringList snacks;
        int closes = 0;
        model.setSnackSink([&snacks](const ShownText& text) { snacks.append(text.key); });
        model.setCloseSink([&closes] {
            ++closes;
            return false;
        });
        runTask(model.reset(c.fieldEmail, QStringLiteral(" code "), QStringLiteral(" abcd ")));
        EXPECT_EQ(password(), c.stored ? QStringLiteral("abcd") : QStringLiteral("old"));
        EXPECT_EQ(snacks, QStringList{"familyPasswordChanged"});
        EXPECT_EQ(closes, 1);
        // The log is not cleared between cases, so the last entry is this one's. The server gets
        // the trimmed password even when the device does not keep it.
        const Json body = Json::parse(server.requests().last()["body"].get<std::string>());
        EXPECT_EQ(body["password"], "abcd");
    }
}

TEST_F(AccountLinksTest, AFailedResetKeepsTheStoredPassword)
{
    runTask(routing().setAccountPassword(QStringLiteral("old")));
    // The server refuses after the local checks have passed, so its own detail becomes the error
    // and the password write must not happen.
    server.rules({{"POST /auth/reset", {{"status", 400}, {"body", {{"detail", "Code expired"}}}}}});
    ResetPasswordModel model(resetPasswordModelDeps(app->container()), english);
    runTask(model.reset(QString(), QStringLiteral("code"), QStringLiteral("abcd")));
    EXPECT_EQ(model.state().error.text, "Code expired");
    EXPECT_FALSE(model.state().busy);
    EXPECT_EQ(password(), QStringLiteral("old"));
}

} // namespace
} // namespace orbvane
