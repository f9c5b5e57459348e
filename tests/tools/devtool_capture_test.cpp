#include "tests/support/qt_printers.h"
#include "tests/tools/devtool_runner.h"

#include <gtest/gtest.h>

using orbvane::test::runDevtool;

// A web link is written into a shortcut file line by line: whatever would
// add a line of its own is refused, what the clipboard takes for a link is
// written.
TEST(DevtoolCapture, ShortcutTakesOnlyAOneLineWebAddress)
{
    for (const QString& url : {QStringLiteral("https://example.org/\r\nIconFile=\\\\host\\share\\icon.ico"),
                               QStringLiteral("https://example.org/\nx"), QStringLiteral("ftp://example.org/")}) {
        const auto refused = runDevtool({"capture", "shortcut", url});
        EXPECT_EQ(refused.exitCode, 1) << url.toStdString();
        EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
    }
    const auto written = runDevtool({"capture", "shortcut", "https://example.org/a"});
    EXPECT_EQ(written.exitCode, 0) << written.err.toStdString();
    EXPECT_EQ(
        written.out,
        QStringLiteral(R"({"name":"example.org.url","content":"[InternetShortcut]\r\nURL=https://example.org/a\r\n"})"
                       "\n"));
}

TEST(DevtoolCapture, NoteNamesKeepNoDirectionOverride)
{
    const auto result = runDevtool({"capture", "note-name", QStringLiteral("Invoice \u202Efdp.exe.mht")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, QStringLiteral("Invoice fdp.exe.mht\n"));
}
