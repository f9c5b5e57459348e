/*
 * Resolves the application's folders under a controlled environment and compares them with
 * expected paths. The table-driven test and the program-name test both build a temporary root,
 * point HOME and the four XDG variables into it through applyCase, and only then call
 * AppPaths::forCurrentUser(), since the result depends on the environment at that moment. The last
 * test needs no environment, because AppPaths::under() derives all folders from the path it is
 * given.
 */
#include "core/app/app_paths.h"
#include "core/storage/preference_store.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace orbvane;
using orbvane::test::ScopedEnv;
using orbvane::test::TempDir;

namespace {

// applyCase pairs this array with PathsCase::xdg by index, so reordering one without the other
// would set the wrong variable.
const char* const kXdgVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};

// The XDG variables in the order of kXdgVariables (below the test's folder;
// "" = unset); the expected folders below the test's folder.
struct PathsCase {
    const char* name;
    const char* xdg[4];
    const char* config;
    // The state folder follows XDG_DATA_HOME, while XDG_STATE_HOME decides the log folder: in the
    // first case "/data" gives "data/halvora-connect" and "/st" gives "st/halvora-connect".
    const char* state;
    const char* cache;
    const char* log;
};
const PathsCase kCases[] = {
    {"every XDG folder set",
     {"/cfg", "/data", "/cch", "/st"},
     "cfg",
     "data/halvora-connect",
     "cch/halvora-connect",
     "st/halvora-connect"},
    {"only HOME",
     {"", "", "", ""},
     "home/.config",
     "home/.local/share/halvora-connect",
     "home/.cache/halvora-connect",
     "home/.local/state/halvora-connect"},
};

void applyCase(ScopedEnv& env, const TempDir& root, const PathsCase& c)
{
    env.set("HOME", root.filePath(QStringLiteral("home")).toUtf8());
    for (int i = 0; i < 4; ++i) {
        const QByteArray value = c.xdg[i];
        // An empty entry removes the variable instead of setting it to "", so that the "only HOME"
        // case runs with the XDG variables truly absent.
        if (value.isEmpty())
            env.unset(kXdgVariables[i]);
        else
            env.set(kXdgVariables[i], root.path().toUtf8() + value);
    }
}

} // namespace

TEST(AppPaths, ComeFromHomeAndTheXdgFolders)
{
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        ScopedEnv env;
        applyCase(env, root, c);
        const auto paths = AppPaths::forCurrentUser();
        EXPECT_EQ(paths.configDir(), root.filePath(QString::fromLatin1(c.config)));
        EXPECT_EQ(paths.stateDir(), root.filePath(QString::fromLatin1(c.state)));
        EXPECT_EQ(paths.cacheDir(), root.filePath(QString::fromLatin1(c.cache)));
        EXPECT_EQ(paths.logDir(), root.filePath(QString::fromLatin1(c.log)));
        // The preference file keeps the place it has always had.
        EXPECT_EQ(paths.preferencesFile(),
                  root.filePath(QString::fromLatin1(c.config)) + QStringLiteral("/com.halvoraconnect.app.json"));
        // Both sides must be computed while env is in effect, as each is expected to lie below
        // this case's root.
        EXPECT_EQ(paths.preferencesFile(), PreferenceStore::defaultPath());
    }
}

TEST(AppPaths, DoNotDependOnTheProgramName)
{
    TempDir root;
    ScopedEnv env;
    applyCase(env, root, kCases[0]);
    // The application name is global to the process, so it is kept here and put back before the
    // comparisons, leaving later tests unaffected.
    const QString name = QCoreApplication::applicationName();
    const auto asTests = AppPaths::forCurrentUser();
    QCoreApplication::setApplicationName(QStringLiteral("orbvane-devtool"));
    const auto asDevtool = AppPaths::forCurrentUser();
    QCoreApplication::setApplicationName(QStringLiteral("halvora-connect"));
    const auto asApp = AppPaths::forCurrentUser();
    QCoreApplication::setApplicationName(name);
    EXPECT_EQ(asTests, asApp);
    EXPECT_EQ(asDevtool, asApp);
}

TEST(AppPaths, UnderOneFolderForTests)
{
    const auto paths = AppPaths::under(QStringLiteral("/tmp/x"));
    EXPECT_EQ(paths, AppPaths(QStringLiteral("/tmp/x/config"), QStringLiteral("/tmp/x/state"),
                              QStringLiteral("/tmp/x/cache"), QStringLiteral("/tmp/x/log")));
    EXPECT_EQ(paths.preferencesFile(), QStringLiteral("/tmp/x/config/com.halvoraconnect.app.json"));
}
