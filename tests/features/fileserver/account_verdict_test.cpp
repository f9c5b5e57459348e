// What the account says of this device, and how it reaches the slot's file
// server: the verdict table, and a password saved here that the account
// has not taken yet.
#include "features/fileserver/account_verdict.h"

#include "core/app/core_services.h"
#include "core/fileserver/apply_account_to_file_server.h"
#include "core/fileserver/file_server_controller.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runTask;
using Value = AsyncValue<std::optional<BillingAccount>>;

BillingAccountDevice device(qint64 id, bool current, std::optional<QString> name = std::nullopt)
{
    BillingAccountDevice made;
    made.deviceId = id;
    made.isCurrent = current;
    made.name = std::move(name);
    return made;
}

BillingAccount account(const QString& email, QList<BillingAccountDevice> devices)
{
    BillingAccount made;
    made.email = email;
    made.devices = std::move(devices);
    return made;
}

TEST(AccountVerdictTest, VerdictTable)
{
    const QString ann = QStringLiteral("ann@example.org");
    const struct {
        const char* name;
        Value value;
        std::optional<AccountVerdict> verdict;
    } cases[] = {
        {"loading", Value::loading(), std::nullopt},
        {"error", Value::error(std::make_exception_ptr(std::runtime_error("down"))), AccountVerdict::unreachable},
        {"no account", Value::data(std::nullopt), AccountVerdict::disowned},
        {"empty e-mail", Value::data(account(QString(), {device(1, true)})), AccountVerdict::disowned},
        {"devices without this one", Value::data(account(ann, {device(1, false), device(2, false)})),
         AccountVerdict::disowned},
        {"empty device list", Value::data(account(ann, {})), AccountVerdict::ok},
        {"this device listed", Value::data(account(ann, {device(1, false), device(42, true)})), AccountVerdict::ok},
    };
    for (const auto& c : cases)
        EXPECT_EQ(accountVerdictOf(c.value), c.verdict) << c.name;
    EXPECT_EQ(accountVerdictName(AccountVerdict::disowned), QStringLiteral("AccountVerdict.disowned"));
}

TEST(AccountVerdictTest, CurrentDeviceIsTheFirstMarkedOne)
{
    EXPECT_FALSE(currentAccountDevice(std::nullopt));
    EXPECT_FALSE(currentAccountDevice(account(QStringLiteral("a@b"), {device(1, false)})));
    const auto found =
        currentAccountDevice(account(QStringLiteral("a@b"), {device(1, false), device(7, true), device(9, true)}));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->deviceId, 7);
}

class AccountBindingTest : public ::testing::Test {
protected:
    AccountBindingTest() { runTask(controller().setCredentials(QStringLiteral("orbvane"), QStringLiteral("local"))); }
    ~AccountBindingTest() override { test::settle(); }

    FileServerController& controller() { return fixture.services().activeFileServerCtrl(); }
    void apply(const BillingAccount& record)
    {
        runTask(applyAccountToFileServer(record, controller()));
        test::settle();
    }

    test::AppContainerFixture fixture;
};

TEST_F(AccountBindingTest, ThisDevicesNamePasswordAndKeyApply)
{
    BillingAccount record = account(QStringLiteral("ann@example.org"),
                                    {device(7, false), device(42, true, QStringLiteral("  Work laptop  "))});
    // Absent file password: the stored one stays.
    apply(record);
    EXPECT_EQ(controller().state().deviceKey, QStringLiteral("d42"));
    EXPECT_EQ(controller().state().deviceName, QStringLiteral("Work laptop"));
    EXPECT_EQ(controller().state().config.password, QStringLiteral("local"));

    record.fsDavSecret = QStringLiteral("remote");
    record.devices[1].name = QStringLiteral("Halvora Connect MacBook");
    apply(record);
    EXPECT_EQ(controller().state().config.password, QStringLiteral("remote"));
    EXPECT_EQ(controller().state().deviceName, QString());
}

TEST_F(AccountBindingTest, APasswordNotYetPushedIsNotRevertedByTheAccount)
{
    runTask(controller().setPasswordPushPending(true));
    BillingAccount record = account(QStringLiteral("ann@example.org"), {device(42, true, QStringLiteral("Desk"))});
    record.fsDavSecret = QStringLiteral("older-account-password");
    apply(record);
    EXPECT_EQ(controller().state().config.password, QStringLiteral("local"));
    // The other fields still apply.
    EXPECT_EQ(controller().state().deviceKey, QStringLiteral("d42"));
    EXPECT_EQ(controller().state().accountLogin, QStringLiteral("ann@example.org"));

    runTask(controller().setPasswordPushPending(false));
    apply(record);
    EXPECT_EQ(controller().state().config.password, QStringLiteral("older-account-password"));
}

} // namespace
} // namespace orbvane
