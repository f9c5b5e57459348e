/*
 * Checks that the command-line tool and the app's service container resolve the same folders and
 * preference file from one environment. The test changes HOME and the XDG variables in its own
 * process, runs the tool with that environment, then builds the services in-process and compares
 * both texts in full. The changed environment must stay in place until both sides have read it.
 */
#include "core/app/core_services.h"
#include "core/storage/memory_keychain.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devtool_runner.h"

#include <gtest/gtest.h>

using orbvane::test::runDevtool;
using orbvane::test::ScopedEnv;
using orbvane::test::TempDir;

namespace {

// What the app's services resolve under the test process's environment.
QString servicesPaths()
{
    orbvane::CoreServices::Options options;
    options.keychain = std::make_unique<orbvane::MemoryKeychain>();
    orbvane::CoreServices services(std::move(options));
    const auto& paths = services.paths();
    return QStringLiteral("config: %1\nstate: %2\ncache: %3\nlog: %4\nprefs: %5\n")
        .arg(paths.configDir(), paths.stateDir(), paths.cacheDir(), paths.logDir(), services.preferences().path());
}

} // namespace

TEST(DevtoolPaths, MatchTheAppServicesForTheSameUser)
{
    struct Case {
        const char* name;
        bool xdgSet;
    };
    for (const Case& c : {Case{"XDG folders set", true}, Case{"only HOME", false}}) {
        SCOPED_TRACE(c.name);
        TempDir root;
        ScopedEnv env;
        env.set("HOME", root.filePath("home").toUtf8());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            if (c.xdgSet)
                env.set(name, root.filePath(QString::fromLatin1(name).toLower()).toUtf8());
            else
                env.unset(name);
        }
        // The environment is captured here, after the changes above, so the child process sees the
        // same variables as servicesPaths().
        const auto result = runDevtool({"paths"}, {}, QProcessEnvironment::systemEnvironment());
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, servicesPaths());
        // The comparison above would also pass if both sides were wrong in the same way, so fixed
        // paths are checked too. With only HOME set, the file is expected under home/.config.
        EXPECT_TRUE(
            result.out.contains(QStringLiteral("\nprefs: %1/com.halvoraconnect.app.json\n")
                                    .arg(c.xdgSet ? root.filePath("xdg_config_home") : root.filePath("home/.config"))));
        // The state folder follows XDG_DATA_HOME, not XDG_STATE_HOME.
        EXPECT_TRUE(result.out.contains(
            QStringLiteral("\nstate: %1/halvora-connect\n")
                .arg(c.xdgSet ? root.filePath("xdg_data_home") : root.filePath("home/.local/share"))));
    }
}

TEST(DevtoolPaths, TakesNoArguments)
{
    const auto result = runDevtool({"paths", "extra"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, QStringLiteral("orbvane-devtool: usage: paths\n"));
}
