// Reading installed applications' desktop entries: the name and the program
// the Exec line starts.
#include "runner/desktop_entry.h"
#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace orbvane;

// The action group repeats Name and Exec after the main group, so a parser that let the last value
// win would report "New Window". The localized Name[ru] must not replace the plain Name either.
TEST(DesktopEntry, ReadsTheEntryGroupOnly)
{
    const auto entry = DesktopEntry::parse("# comment\n"
                                           "[Desktop Entry]\n"
                                           "Type=Application\n"
                                           "Name=Web Browser\n"
                                           "Name[ru]=Веб-браузер\n"
                                           "Exec=/usr/bin/firefox-esr %u\n"
                                           "\n"
                                           "[Desktop Action new-window]\n"
                                           "Name=New Window\n"
                                           "Exec=/usr/bin/firefox-esr --new-window\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, QStringLiteral("Web Browser"));
    EXPECT_EQ(entry->program(), QStringLiteral("/usr/bin/firefox-esr"));
    EXPECT_TRUE(entry->isListedApplication());
    // Text without a [Desktop Entry] group yields no entry at all, not an entry with empty fields.
    EXPECT_FALSE(DesktopEntry::parse("[Other]\nName=x\n"));
}

TEST(DesktopEntry, OnlyVisibleApplicationsAreListed)
{
    // Each text opens with the group header, so the result of parse can be dereferenced in the
    // loop. Hidden=true or NoDisplay=true takes an application off the list, and an explicit
    // NoDisplay=false counts the same as leaving the key out.
    const struct {
        const char* text;
        bool listed;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=a\n", true},
        {"[Desktop Entry]\nType=Link\nURL=https://example.org\n", false},
        {"[Desktop Entry]\nType=Application\nExec=a\nHidden=true\n", false},
        {"[Desktop Entry]\nType=Application\nExec=a\nNoDisplay=true\n", false},
        {"[Desktop Entry]\nType=Application\nExec=a\nNoDisplay=false\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DesktopEntry::parse(c.text)->isListedApplication(), c.listed);
    }
}

TEST(DesktopEntry, ExecIsSplitWithQuotesAndEscapes)
{
    // program is not simply the first argument: in the env row the word "env" and both NAME=value
    // settings are passed over, which leaves /usr/bin/app. An empty Exec gives no arguments and an
    // empty program.
    const struct {
        const char* exec;
        QStringList args;
        const char* program;
    } cases[] = {
        {"foo %U", {"foo", "%U"}, "foo"},
        {"\"/opt/My App/run\" --flag", {"/opt/My App/run", "--flag"}, "/opt/My App/run"},
        {"\"/opt/a\\\"b/run\" x", {"/opt/a\"b/run", "x"}, "/opt/a\"b/run"},
        {"env GDK_BACKEND=x11 LANG=C /usr/bin/app --x",
         {"env", "GDK_BACKEND=x11", "LANG=C", "/usr/bin/app", "--x"},
         "/usr/bin/app"},
        {"  spaced   out  ", {"spaced", "out"}, "spaced"},
        {"", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exec);
        EXPECT_EQ(DesktopEntry::splitExec(QString::fromUtf8(c.exec)), c.args);
        DesktopEntry entry;
        // Setting exec directly skips parse, so only the quoting rules of the Exec line apply
        // here; the escapes of the file's values are tested after the loop.
        entry.exec = QString::fromUtf8(c.exec);
        EXPECT_EQ(entry.program(), QString::fromUtf8(c.program));
    }
    // The value's own escapes come first: "\s" is a space.
    EXPECT_EQ(DesktopEntry::parse("[Desktop Entry]\nExec=\"/opt/a\\sb/run\"\n")->program(),
              QStringLiteral("/opt/a b/run"));
}

TEST(DesktopEntry, ExecutableNamesFollowLinks)
{
    // A process shows the name of the file a link leads to.
    orbvane::test::TempDir dir;
    // The file and the link have different names, so the results below show which of the two each
    // method reports.
    const QString real = dir.write(QStringLiteral("lib/real-name"), "#!/bin/sh\n");
    QFile::link(real, dir.filePath(QStringLiteral("link-name")));
    DesktopEntry entry;
    entry.exec = dir.filePath(QStringLiteral("link-name")) + QStringLiteral(" %f");
    // The link's own name comes first and the resolved file's second; executableName picks the
    // resolved one. The " %f" argument must not end up in either name.
    EXPECT_EQ(entry.executableNames(), (QStringList{QStringLiteral("link-name"), QStringLiteral("real-name")}));
    EXPECT_EQ(entry.executableName(), QStringLiteral("real-name"));

    // A path that does not exist cannot be resolved, so its last component is the answer, and it
    // is listed once, not twice.
    entry.exec = QStringLiteral("/no/such/program-x");
    EXPECT_EQ(entry.executableNames(), QStringList{QStringLiteral("program-x")});
    EXPECT_EQ(entry.executableName(), QStringLiteral("program-x"));
}
