#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "channel/platform_exception.h"
#include "runner/login_item.h"
#include "runner/runner_defaults.h"
#include "runner/vpn_channel.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

using namespace orbvane;
using orbvane::test::runTask;
using orbvane::test::TempDir;

namespace {

class VpnChannelTest : public ::testing::Test {
protected:
    QVariant call(const QString& method, const QVariant& arguments = {})
    {
        return runTask(app.invokeMethod(method, arguments));
    }
    QString entryPath() const { return dir.filePath(QStringLiteral("config/autostart/halvora-connect.desktop")); }

    TempDir dir;
    InProcessMessenger messenger;
    RunnerDefaults defaults{dir.filePath(QStringLiteral("runner.json"))};
    LoginItem loginItem{entryPath(), QStringLiteral("/opt/halvora/halvora-connect")};
    VpnChannel vpn{messenger.platformEnd(), defaults, loginItem};
    MethodChannel app{QStringLiteral("orbvane/vpn"), messenger.appEnd()};
};

// A missing map or key, or a value of another type, counts as false.
struct FlagCase {
    const char* name;
    QVariant arguments;
    bool value;
};
const FlagCase kFlagCases[] = {
    {"true", QVariantMap{{"value", true}}, true},
    {"false", QVariantMap{{"value", false}}, false},
    {"no arguments", QVariant(), false},
    {"no key", QVariantMap{{"enabled", true}}, false},
    {"text value", QVariantMap{{"value", QStringLiteral("true")}}, false},
    {"number value", QVariantMap{{"value", 1}}, false},
    {"list arguments", QVariantList{true}, false},
};

} // namespace

TEST_F(VpnChannelTest, SetLaunchOnBootWritesOrRemovesTheAutostartEntry)
{
    for (const auto& c : kFlagCases) {
        SCOPED_TRACE(c.name);
        // Start from the opposite state so every case shows its effect.
        c.value ? loginItem.unregisterItem() : loginItem.registerItem();
        EXPECT_FALSE(call(QStringLiteral("setLaunchOnBoot"), c.arguments).isValid());
        EXPECT_EQ(QFileInfo::exists(entryPath()), c.value);
    }
    call(QStringLiteral("setLaunchOnBoot"), QVariantMap{{"value", true}});
    EXPECT_EQ(dir.read(QStringLiteral("config/autostart/halvora-connect.desktop")),
              LoginItem::entryText(QStringLiteral("/opt/halvora/halvora-connect")));
}

TEST_F(VpnChannelTest, SetLaunchOnBootAnswersNullWhenTheEntryCannotBeWritten)
{
    // The autostart folder's place is taken by a file.
    dir.write(QStringLiteral("config/autostart"), "not a folder");
    EXPECT_FALSE(call(QStringLiteral("setLaunchOnBoot"), QVariantMap{{"value", true}}).isValid());
    EXPECT_FALSE(call(QStringLiteral("setLaunchOnBoot"), QVariantMap{{"value", false}}).isValid());
}

TEST_F(VpnChannelTest, SetLaunchMinimizedIsStoredInTheRunnerDefaults)
{
    const QString key = QString::fromLatin1(RunnerDefaults::kLaunchMinimized);
    for (const auto& c : kFlagCases) {
        SCOPED_TRACE(c.name);
        defaults.setBool(key, !c.value);
        EXPECT_FALSE(call(QStringLiteral("setLaunchMinimized"), c.arguments).isValid());
        EXPECT_EQ(defaults.getBool(key), c.value);
        // And on disk, for the next start.
        EXPECT_EQ(RunnerDefaults(defaults.path()).getBool(key), c.value);
    }
}

TEST_F(VpnChannelTest, OtherMethodsAreNotImplemented)
{
    for (const char* method : {"startVpn", "getStatus", "setlaunchonboot", ""}) {
        SCOPED_TRACE(method);
        EXPECT_THROW(call(QString::fromLatin1(method)), MissingPluginException);
    }
    EXPECT_FALSE(QFileInfo::exists(defaults.path()));
}
