// The two sync actions of the screens: the reset behind its question, and a
// pass with the account's devices that never waits for the account.
#include "features/fileserver/account_sync_actions.h"

#include "channel/in_process_messenger.h"
#include "core/app/account_records.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/fileserver/file_server_controller.h"
#include "core/i18n/locale_tag.h"
#include "core/storage/preference_keys.h"
#include "core/storage/routing_repository.h"
#include "core/util/manual_timer_source.h"
#include "features/container/app_container.h"
#include "features/widgets/alert_dialog.h"
#include "features/widgets/app_button.h"
#include "features/widgets/snack_bar_host.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/run_task.h"
#include "theme/animations_off.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runTask;

class AccountSyncActionsTest : public ::testing::Test {
protected:
    AccountSyncActionsTest()
    {
        container.setRunsForegroundSession(false);
        runTask(routing().setDataNoticeSeen());
        slot = routing().getOrCreateClientId();
        server.on("GET", "/app/account/" + slot.toUtf8(), test::FakeHttpReply{.body = R"({
            "client_id": "x", "email": "ann@example.org", "fs_dav_secret": "davpass1",
            "devices": [{"device_id": 7, "name": "Phone", "ip": "10.0.0.2", "status": "active",
                         "created_at": "2026-01-01T00:00:00Z"},
                        {"device_id": 42, "name": "Work laptop", "ip": "10.0.0.3", "status": "active",
                         "is_current": true, "created_at": "2026-01-01T00:00:00Z"}]})"});
    }
    ~AccountSyncActionsTest() override { fixture.flush(); }

    RoutingRepository& routing() { return fixture.services().routing(); }
    QStringList askedPeers() { return routing().slotValue(prefkeys::kFsPeerDevices, slot); }

    AnimationsOff animationsOff;
    test::FakeHttpServer server;
    test::CoreServicesFixture fixture{0, BillingApiOptions{QStringLiteral("http://127.0.0.1:%1").arg(server.port()),
                                                           QStringLiteral("http://127.0.0.1:1")}};
    InProcessMessenger messenger;
    ManualTimerSource timers{fixture.clock()};
    ErrorReporter reporter{fixture.clock(), timers};
    AppContainer container{fixture.services(), messenger.appEnd(), reporter, timers};
    AppLocalizations texts = lookupAppLocalizations(LocaleTag(QStringLiteral("en")));
    QString slot;
};

TEST_F(AccountSyncActionsTest, KickBeforeTheAccountLoadedDoesNothingAfterItSyncsTheAccountsDevices)
{
    kickAccountSync(container.core(), container.accounts().activeSlotId(), slotAccountLookup(container));
    QCoreApplication::processEvents();
    EXPECT_TRUE(askedPeers().isEmpty()) << "no account yet: nothing asked, nothing waited for";

    ASSERT_TRUE(QTest::qWaitFor([&] { return container.accounts().account(slot).state().hasValue(); }, 30000));
    kickAccountSync(container.core(), container.accounts().activeSlotId(), slotAccountLookup(container), true);
    EXPECT_TRUE(askedPeers().isEmpty()) << "not before the current updates settle";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !askedPeers().isEmpty(); }, 30000));
    EXPECT_EQ(askedPeers(), QStringList({"d7", "d42"}));
}

TEST_F(AccountSyncActionsTest, ResetRunsOnlyOnYesAndSaysSo)
{
    auto& prefs = routing().preferences();
    runTask(prefs.setInt(QStringLiteral("fs_sync_lver_d7"), 3));
    QWidget screen;
    screen.resize(600, 800);
    screen.show();
    SnackBarHost snacks(screen, timers);

    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "cancel");
        auto asking = confirmResetSync(&screen, container, texts, &snacks);
        AlertDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = screen.findChild<AlertDialog*>()) != nullptr; }, 30000));
        EXPECT_EQ(dialog->actionButton()->text(), texts.fsResetSync());
        QTest::mouseClick(yes ? dialog->actionButton() : dialog->cancelButton(), Qt::LeftButton);
        runTask(std::move(asking));
        if (!yes) {
            EXPECT_EQ(prefs.getInt(QStringLiteral("fs_sync_lver_d7")), 3) << "cancel changes nothing";
            EXPECT_TRUE(snacks.currentMessage().isEmpty());
        } else {
            EXPECT_EQ(prefs.getInt(QStringLiteral("fs_sync_lver_d7")), std::nullopt);
            EXPECT_EQ(snacks.currentMessage(), texts.fsResetSyncDone());
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen.findChild<AlertDialog*>() == nullptr; }, 5000));
    }
}

} // namespace
} // namespace orbvane
