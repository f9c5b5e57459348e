/*
 * Checks how a program path becomes a desktop entry that starts it at login, from the escaping of
 * its Exec value to the file on disk. The text tests call static functions and touch no files. The
 * life-cycle test works in a temporary folder and reads an empty string as success. The
 * default-path test changes the process environment for one call and restores it before comparing.
 */
#include "runner/login_item.h"
#include "tests/support/temp_dir.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace orbvane;
using orbvane::test::TempDir;

TEST(LoginItem, ExecArgumentIsQuotedAndEscaped)
{
    struct Case {
        const char* name;
        QString path;
        QString exec;
    };
    // Quoting puts a backslash before a quote, dollar, backtick or backslash; the entry format's
    // own string escape then doubles each backslash. One quote so ends as two backslashes and a
    // quote, and one backslash as four. Percent is doubled because it starts a field code in Exec.
    const Case cases[] = {
        {"plain", QStringLiteral("/usr/bin/halvora-connect"), QStringLiteral("\"/usr/bin/halvora-connect\"")},
        {"space", QStringLiteral("/opt/Halvora Connect/bin/hc"), QStringLiteral("\"/opt/Halvora Connect/bin/hc\"")},
        {"quote", QStringLiteral("/opt/a\"b/hc"), QStringLiteral("\"/opt/a\\\\\"b/hc\"")},
        {"dollar and backtick", QStringLiteral("/opt/$x`y`/hc"), QStringLiteral("\"/opt/\\\\$x\\\\`y\\\\`/hc\"")},
        {"backslash", QStringLiteral("/opt/a\\b/hc"), QStringLiteral("\"/opt/a\\\\\\\\b/hc\"")},
        {"percent", QStringLiteral("/opt/100%u/hc"), QStringLiteral("\"/opt/100%%u/hc\"")},
        {"line break", QStringLiteral("/opt/a\nb/hc"), QStringLiteral("\"/opt/a\\nb/hc\"")},
        {"non-ascii", QStringLiteral("/home/пётр/hc"), QStringLiteral("\"/home/пётр/hc\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoginItem::quotedExecArgument(c.path), c.exec);
    }
}

TEST(LoginItem, EntryStartsTheExecutable)
{
    EXPECT_EQ(LoginItem::entryText(QStringLiteral("/opt/Halvora Connect/hc")),
              QByteArray("[Desktop Entry]\n"
                         "Type=Application\n"
                         "Name=Halvora Connect\n"
                         "Exec=\"/opt/Halvora Connect/hc\"\n"
                         "Terminal=false\n"
                         "X-GNOME-Autostart-enabled=true\n"));
}

TEST(LoginItem, RegisterAndUnregister)
{
    TempDir dir;
    const LoginItem item(dir.filePath(QStringLiteral("autostart/halvora-connect.desktop")), QStringLiteral("/bin/hc"));
    EXPECT_FALSE(item.isRegistered());
    EXPECT_EQ(item.unregisterItem(), QString()) << "removing a missing entry is no error";
    EXPECT_EQ(item.registerItem(), QString()) << "the folder is created";
    EXPECT_TRUE(item.isRegistered());
    EXPECT_EQ(item.registerItem(), QString()) << "registering again rewrites";
    EXPECT_EQ(item.unregisterItem(), QString());
    EXPECT_FALSE(item.isRegistered());

    // The parent of the autostart folder is a regular file here, so the folder can't be made and
    // registering must return an error text.
    const LoginItem blocked(dir.write(QStringLiteral("file"), "x") + QStringLiteral("/autostart/hc.desktop"),
                            QStringLiteral("/bin/hc"));
    EXPECT_NE(blocked.registerItem(), QString());
}

TEST(LoginItem, EntryLivesInTheUsersConfigFolder)
{
    TempDir dir;
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    // An unset variable and an empty one both read as empty here, so the flag above decides
    // between restoring and unsetting.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    const QString path = LoginItem::defaultEntryPath();
    wasSet ? qputenv("XDG_CONFIG_HOME", saved) : qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(path, dir.filePath(QStringLiteral("autostart/halvora-connect.desktop")));
}
