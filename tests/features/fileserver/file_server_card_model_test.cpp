// The "My folder" card's logic over a real controller on a temporary folder
// and a local account server: switches, saving credentials (and a password
// the account did not take), the shown choices and the addresses.
#include "features/fileserver/file_server_card_model.h"

#include "core/app/account_records.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_services.h"
#include "core/fileserver/file_server_controller.h"
#include "core/i18n/locale_tag.h"
#include "features/fileserver/file_server_content.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runTask;

class FileServerCardModelTest : public ::testing::Test {
protected:
    FileServerCardModelTest()
    {
        QDir().mkpath(root());
        runTask(controller().ready());
        runTask(controller().setRoot(root()));
        runTask(controller().setCredentials(QStringLiteral("orbvane"), QStringLiteral("secret1")));
        runTask(controller().setPort(8123));
    }
    ~FileServerCardModelTest() override { test::settle(); }

    QString root() const { return dir.filePath(QStringLiteral("root")); }
    FileServerController& controller() { return fixture.services().activeFileServerCtrl(); }
    QByteArray settingsPath()
    {
        return "/app/account/" + fixture.container().accounts().activeSlotId().state().toUtf8() + "/fs-settings";
    }
    std::unique_ptr<FileServerCardModel> open()
    {
        auto model = std::make_unique<FileServerCardModel>(fileServerCardModelDeps(fixture.container()), texts,
                                                           fixture.platform());
        QObject::connect(model.get(), &FileServerCardModel::snack,
                         [this](const QString& text) { snacks.append(text); });
        return model;
    }
    void show(const std::function<void(FileServerState&)>& change)
    {
        FileServerState state = controller().state();
        change(state);
        controller().showState(state);
    }

    test::TempDir dir;
    test::FakeHttpServer server;
    test::AppContainerFixture fixture{0, BillingApiOptions{QStringLiteral("http://127.0.0.1:%1").arg(server.port()),
                                                           QStringLiteral("http://127.0.0.1:1")}};
    AppLocalizations texts = lookupAppLocalizations(LocaleTag(QStringLiteral("en")));
    QStringList snacks;
};

// --- credentials --------------------------------------------------------------------------

TEST_F(FileServerCardModelTest, BadPortTextsSaveTheCredentialsButKeepThePort)
{
    server.on("POST", settingsPath(), test::FakeHttpReply{.body = R"({"fs_dav_secret": "x"})"});
    auto model = open();
    for (const char* port : {"0", "65536", "abc", ""}) {
        snacks.clear();
        model->setUsername(QStringLiteral("  ann  "));
        model->setPassword(QStringLiteral(" pass word "));
        model->setPort(QString::fromUtf8(port));
        runTask(model->saveCredentials());
        EXPECT_EQ(controller().state().config.port, 8123) << port;
        EXPECT_EQ(controller().state().config.username, QStringLiteral("ann")) << port;
        EXPECT_EQ(controller().state().config.password, QStringLiteral(" pass word ")) << port;
        EXPECT_EQ(snacks, QStringList{QStringLiteral("Saved")}) << port;
    }
    model->setPort(QStringLiteral("9000"));
    runTask(model->saveCredentials());
    EXPECT_EQ(controller().state().config.port, 9000);
}

TEST_F(FileServerCardModelTest, EmptyUserOrPasswordSavesNothing)
{
    auto model = open();
    for (const auto& [user, password] : {std::pair{"   ", "p"}, std::pair{"u", ""}}) {
        snacks.clear();
        model->setUsername(QString::fromUtf8(user));
        model->setPassword(QString::fromUtf8(password));
        runTask(model->saveCredentials());
        EXPECT_EQ(snacks, QStringList{QStringLiteral("Username and password are required")});
    }
    EXPECT_EQ(controller().state().config.password, QStringLiteral("secret1"));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(FileServerCardModelTest, APasswordTheAccountDidNotTakeIsSentAgainLater)
{
    server.on("POST", settingsPath(), test::FakeHttpReply{.status = 500, .body = R"({"detail": "down"})"});
    auto model = open();
    model->setPassword(QStringLiteral("newpass"));
    runTask(model->saveCredentials());
    EXPECT_EQ(controller().state().config.password, QStringLiteral("newpass"));
    EXPECT_EQ(snacks.last(), QStringLiteral("Saved"));
    EXPECT_TRUE(controller().passwordPushPending());

    server.on("POST", settingsPath(), test::FakeHttpReply{.body = R"({"fs_dav_secret": "newpass"})"});
    runTask(open()->firstFrame());
    EXPECT_FALSE(controller().passwordPushPending());
    QList<test::FakeHttpRecord> posts = server.requests();
    posts.removeIf([this](const test::FakeHttpRecord& request) { return request.target != settingsPath(); });
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(posts.last().body).object().value(QStringLiteral("fs_password")).toString(),
              QStringLiteral("newpass"));
}

TEST_F(FileServerCardModelTest, AGeneratedPasswordIsShownButNotStored)
{
    auto model = open();
    EXPECT_TRUE(model->state().passwordHidden);
    const QString generated = model->generatePassword();
    EXPECT_EQ(model->state().password, generated);
    EXPECT_FALSE(model->state().passwordHidden);
    EXPECT_EQ(controller().state().config.password, QStringLiteral("secret1"));
}

// --- switches and shown values ------------------------------------------------------------

TEST_F(FileServerCardModelTest, SwitchesFollowTheServersState)
{
    auto model = open();
    const struct {
        const char* name;
        bool running;
        bool remote;
        double opacity;
        const char* subtitle;
    } cases[] = {
        {"stopped", false, true, 0.4, "Turn on access above first"},
        {"running, remote off", true, false, 0.6,
         "Open access outside your home network (mobile data, someone else's Wi-Fi)"},
        {"running, remote on", true, true, 1.0,
         "Files are available by link through the Halvora Connect server — from any network"},
    };
    for (const auto& c : cases) {
        show([&](FileServerState& s) {
            s.running = c.running;
            s.boundPort = 8124;
            s.config.remoteEnabled = c.remote;
        });
        const FileServerCardView& view = model->state();
        EXPECT_EQ(view.remoteOpacity, c.opacity) << c.name;
        EXPECT_EQ(view.remoteEnabled, c.running) << c.name;
        EXPECT_EQ(view.remoteSubtitle, QString::fromUtf8(c.subtitle)) << c.name;
        EXPECT_EQ(view.accessSubtitle, c.running ? QStringLiteral("Port 8124")
                                                 : QStringLiteral("Turn on to share the folder over the network"))
            << c.name;
    }
}

TEST_F(FileServerCardModelTest, TheAccessSwitchNeedsAFolderAndAPasswordWhileStopped)
{
    auto model = open();
    EXPECT_TRUE(model->state().accessEnabled);
    show([](FileServerState& s) { s.config.password.clear(); });
    EXPECT_FALSE(model->state().accessEnabled);
    show([](FileServerState& s) {
        s.config.password = QStringLiteral("p");
        s.config.rootPath.clear();
    });
    EXPECT_FALSE(model->state().accessEnabled);
    show([](FileServerState& s) { s.running = true; });
    EXPECT_TRUE(model->state().accessEnabled);
}

TEST_F(FileServerCardModelTest, AStoredAutoOffOutsideTheChoicesShowsAlwaysOnAndStays)
{
    auto model = open();
    runTask(controller().setRemoteAutoOffMinutes(45));
    EXPECT_EQ(model->state().autoOff, 0);
    EXPECT_EQ(controller().state().config.remoteAutoOffMinutes, 45);
    runTask(model->setAutoOff(30));
    EXPECT_EQ(model->state().autoOff, 30);
}

TEST_F(FileServerCardModelTest, AddressesRelayAndBannerWhileRunning)
{
    auto model = open();
    show([](FileServerState& s) {
        s.running = true;
        s.lanUrls = {QStringLiteral("http://192.168.1.5:8123/"), QStringLiteral("http://10.0.0.2:8123/")};
        s.config.remoteEnabled = true;
        s.relayUnreachableHost = QStringLiteral("relay2.example:443");
    });
    EXPECT_EQ(model->state().lan.size(), 2);
    EXPECT_TRUE(model->state().banner.has_value());

    show([](FileServerState& s) {
        s.accountLogin = QStringLiteral("ann@example.org");
        s.remoteRelayHost = QStringLiteral("relay1.example");
    });
    EXPECT_EQ(model->state().remoteUrl, controller().state().remoteUrl());
    EXPECT_FALSE(model->state().remoteUrl.isEmpty());

    show([](FileServerState& s) { s.running = false; });
    EXPECT_TRUE(model->state().lan.isEmpty());
    EXPECT_TRUE(model->state().remoteUrl.isEmpty());
}

TEST_F(FileServerCardModelTest, RenamingToTheSameNameOrBlanksSendsNothing)
{
    BillingAccount record;
    record.email = QStringLiteral("ann@example.org");
    BillingAccountDevice self;
    self.deviceId = 42;
    self.isCurrent = true;
    self.name = QStringLiteral("Desk");
    record.devices = {self};
    fixture.container().accounts().answerAccount(fixture.container().accounts().activeSlotId().state(), record);
    runTask(fixture.container().accounts().activeAccount().future());
    test::settle();
    auto model = open();
    ASSERT_EQ(model->state().deviceName, QStringLiteral("Desk"));
    for (const std::optional<QString>& name : {std::optional<QString>(), std::optional<QString>(QStringLiteral("  ")),
                                               std::optional<QString>(QStringLiteral(" Desk "))})
        runTask(model->renameCurrentDevice(name));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(FileServerCardModelTest, ARenamedDeviceShowsTheNameTheAccountGivesNext)
{
    // The card follows the active slot's record and, after a rename, has
    // both the slot's and the active record fetched again: the new name
    // shows only when both are.
    const QByteArray account = "/app/account/" + fixture.container().accounts().activeSlotId().state().toUtf8();
    const auto record = [](const char* name) {
        const QString body = QStringLiteral(R"({"client_id": "x", "email": "ann@example.org", "devices": [
            {"device_id": 42, "name": "%1", "ip": "10.0.0.3", "status": "active", "is_current": true,
             "created_at": "2026-01-01T00:00:00Z"}]})");
        return test::FakeHttpReply{.body = body.arg(QLatin1String(name)).toUtf8()};
    };
    server.on("GET", account, record("Desk"));
    auto model = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->state().deviceName == QStringLiteral("Desk"); }, 30000));

    server.on("PATCH", account + "/devices/42",
              test::FakeHttpReply{.body = R"({"device_id": 42, "name": "Work", "ip": "10.0.0.3", "status": "active",
                                               "created_at": "2026-01-01T00:00:00Z"})"});
    server.on("GET", account, record("Work"));
    runTask(model->renameCurrentDevice(QStringLiteral("Work")));
    EXPECT_EQ(snacks.value(0), QStringLiteral("Saved"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->state().deviceName == QStringLiteral("Work"); }, 30000));
}

} // namespace
} // namespace orbvane
