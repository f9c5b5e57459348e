#include "tests/support/qt_printers.h"
#include "tests/tools/devtool_runner.h"

#include <gtest/gtest.h>

using orbvane::test::runDevtool;

namespace {

// "COMMAND --help" prints the command's usage lines, each beginning with its
// name (indented lines continue the one before).
TEST(DevtoolHelp, UsageLinesBeginWithTheCommandName)
{
    for (const QString name : {"fs-node", "dav", "relay", "webdav-serve", "fs-sync", "p2p", "lan", "home-lan",
                               "xray-frontend", "trash", "ui", "api", "vpn-channel", "slots", "paths"}) {
        SCOPED_TRACE(name.toStdString());
        const auto result = runDevtool({name, "--help"});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        for (const QString& line : lines) {
            if (line.startsWith(u' '))
                continue;
            EXPECT_TRUE(line.startsWith(name + u' ') || line == name || line == QLatin1String("operations:") ||
                        line.startsWith(QLatin1String("wrappers ")))
                << line.toStdString();
        }
    }
}

// The same option table that gives the usage text reads the words: an
// option without its value or one no table names is a usage error (exit 2)
// that says which.
TEST(DevtoolHelp, OptionErrorsNameTheOption)
{
    struct Case {
        QStringList args;
        QString err;
    };
    for (const Case& c : {
             Case{{"fs-sync", "--root"}, "--root needs a value"},
             Case{{"fs-sync", "--bogus", "x"}, "unknown option --bogus"},
             Case{{"fs-sync", "--root", "r"}, "fs-sync needs --root, --device and --peer"},
             Case{{"webdav-serve", "--root", "r", "--port", "x", "--user", "u", "--pass", "p"},
                  "--port needs a number"},
             Case{{"fs-node", "--slot", "s"}, "fs-node needs --slot and --account"},
             Case{{"fs-node", "--autostart", "--slot", "s"}, "it takes no --slot"},
             Case{{"--bogus", "paths"}, "unknown option --bogus"},
             Case{{"--prefs"}, "--prefs needs a value"},
         }) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const auto result = runDevtool(c.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.out.isEmpty());
        EXPECT_TRUE(result.err.contains(c.err)) << result.err.toStdString();
    }
}

} // namespace
