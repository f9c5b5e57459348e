// The devtool's account commands against the fake account server
// (tests/support/fake_account_server.py): one JSON object a run, with keys
// for catalogue texts and the server's words otherwise.
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"
#include "tests/tools/devtool_runner.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using orbvane::test::runDevtool;

namespace {

using Json = nlohmann::ordered_json;

// Each test gets its own folder and server process. The rules file links them: a test writes its
// scripted answers there, then runs the devtool against the port that the server printed.
class DevtoolAccount : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.write("rules.json", "{}");
        const QString script = QString::fromStdString(orbvane::test::testsDir() + "/support/fake_account_server.py");
        server.start("python3",
                     {script, "--port", "0", "--log", dir.filePath("req.log"), "--rules", dir.filePath("rules.json")});
        // The first output is a line "ready <port>". Until it arrives the port is unknown, so no
        // devtool run can start earlier.
        ASSERT_TRUE(server.waitForReadyRead(60000)) << server.readAllStandardError().toStdString();
        const QList<QByteArray> ready = server.readLine().trimmed().split(' ');
        ASSERT_EQ(ready.value(0), "ready");
        port = ready.value(1).toUShort();
    }

    void TearDown() override
    {
        server.terminate();
        server.waitForFinished(5000);
    }

    // Replaces the whole file, so answers set by an earlier call do not stay.
    void rules(const Json& json) { dir.write("rules.json", QByteArray::fromStdString(json.dump())); }

    Json run(const QStringList& args)
    {
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        // The base addresses go right after the command word: account login a b becomes account
        // --api-bases B,B login a b. Both bases are the same fake server.
        const auto result = runDevtool(QStringList{"--keychain", "memory", "--prefs", dir.filePath("prefs.json")} +
                                       args.mid(0, 1) + QStringList{"--api-bases", base + "," + base} + args.mid(1));
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        // Takes the last line only, so earlier output does not disturb parsing. Text that is not
        // JSON gives a discarded value instead of an exception.
        const QString line = result.out.trimmed().split(u'\n').last();
        return Json::parse(line.toStdString(), nullptr, false);
    }

    // Declared before the server and so destroyed after it: the folder outlives the process that
    // uses it.
    orbvane::test::TempDir dir;
    QProcess server;
    quint16 port = 0;
};

TEST_F(DevtoolAccount, ABoundDeviceOpensTheBoundDeviceDialog)
{
    // The refusal still exits with 0, which run() checks. The title comes back as a catalogue key,
    // the text as the server's own words.
    rules({{"POST /app/login", {{"status", 409}, {"body", {{"detail", "Устройство привязано к другому аккаунту"}}}}}});
    const Json out = run({"account", "login", "a", "b"});
    EXPECT_EQ(out["dialog"], "premiumBoundDeviceTitle");
    EXPECT_EQ(out["dialogText"], "Устройство привязано к другому аккаунту");
    EXPECT_EQ(out["tokens"], false);
    EXPECT_EQ(out["password"], nullptr);
}

TEST_F(DevtoolAccount, ASignInStoresTheSlotsCredentialsWithoutPrintingThem)
{
    rules({{"POST /app/login",
            {{"body",
              {{"device", {{"device_id", 5}, {"client_id", "c-5"}, {"ip", "192.0.2.5"}, {"public_key", "pk5"}}},
               {"account_email", "anna@x.org"},
               {"access_token", "acc"},
               {"refresh_token", "ref"}}}}}});
    const Json out = run({"account", "login", "anna", "pw-secret"});
    EXPECT_EQ(out["email"], "anna@x.org");
    EXPECT_EQ(out["password"], "stored");
    EXPECT_EQ(out["tokens"], true);
    // Searches the whole object, so the password may not turn up under another key either.
    EXPECT_EQ(out.dump().find("pw-secret"), std::string::npos);
}

TEST_F(DevtoolAccount, LinkCodesAndConfirmations)
{
    const auto parse = runDevtool({"qr-link", "parse", "x?code=abc"});
    EXPECT_EQ(parse.out.trimmed(), R"({"code":"abc"})");
    const auto error = runDevtool({"qr-link", "code-error", " expired "});
    EXPECT_EQ(error.out.trimmed(), R"({"text":"qrLinkCodeExpired"})");
    // Without a token the command reports an error in its JSON, yet still exits with 0.
    const Json confirm = run({"confirm-login"});
    EXPECT_EQ(confirm.dump(), R"({"status":"err","message":"The link has no token."})");
}

TEST_F(DevtoolAccount, RandomPasswordsKeepToTheirAlphabet)
{
    const auto result = runDevtool({"account", "random-password", "50"});
    const QStringList lines = result.out.trimmed().split(u'\n');
    ASSERT_EQ(lines.size(), 50);
    // 50 passwords of 12 characters give 600 samples, none of which may be a lookalike such as l,
    // I, O or 0.
    for (const QString& line : lines) {
        EXPECT_EQ(line.size(), 12);
        EXPECT_FALSE(line.contains(QRegularExpression(QStringLiteral("[lIoO01]")))) << line.toStdString();
    }
}

} // namespace
