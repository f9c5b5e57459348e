/*
 * Checks how a connection is mounted through an outside tool, gio or osascript. A pure step turns
 * the connection into a program, arguments, standard input and environment changes, or into
 * nothing for an address it cannot mount; mount() then runs that command and turns exit code and
 * output into a result. The password must never show up in the arguments, which other processes
 * can list: gio gets it on standard input, osascript through an environment variable. The later
 * tests put small shell scripts first in PATH and read back what those received.
 */
#include "core/webdavclient/webdav_mount.h"
#include "tests/support/run_task.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using Backend = WebDavMount::Backend;

// --- the command ----------------------------------------------------------------

TEST(WebDavMountTest, OsascriptTakesPasswordFromEnvironmentOnly)
{
    const auto bare = WebDavMount::commandFor({"", "", "https://h/d/", "", ""}, Backend::osascript);
    ASSERT_TRUE(bare);
    // The address follows the script as an argument and reaches it through argv, so it is never
    // parsed as AppleScript text.
    EXPECT_EQ(bare->arguments, (QStringList{"-e", "on run argv", "-e", "mount volume (item 1 of argv)", "-e", "end run",
                                            "https://h/d/"}));
    EXPECT_TRUE(bare->environment.isEmpty());

    for (const WebDavConnection& connection :
         {WebDavConnection{"", "", "https://h/d/", "bob", ""}, WebDavConnection{"", "", "https://h/d/", "bob", "pw"}}) {
        const auto command = WebDavMount::commandFor(connection, Backend::osascript);
        ASSERT_TRUE(command);
        // Six script arguments, then the address at index 6 and the user name at index 7. The
        // password is missing here on purpose and is looked up in the environment.
        ASSERT_EQ(command->arguments.size(), 8);
        EXPECT_EQ(command->arguments[6], "https://h/d/");
        EXPECT_EQ(command->arguments[7], "bob");
        EXPECT_TRUE(command->arguments[3].contains("item 2 of argv"));
        EXPECT_EQ(command->environment.value(WebDavMount::kPasswordVariable), connection.password);
        EXPECT_FALSE(command->arguments.join(' ').contains("pw"));
    }
}

TEST(WebDavMountTest, GioTakesPasswordOnStandardInputOnly)
{
    struct Case {
        WebDavConnection connection;
        const char* target;
        QByteArray input;
    };
    // https becomes davs and http becomes dav; port and path stay, and the user name is encoded
    // into the target. With a password but no user name, the input starts with an empty line in
    // the name's place, so the password is still read second.
    const Case cases[] = {
        {{"", "", "https://h:8443/d/", "bob", "s3cret"}, "davs://bob@h:8443/d/", "s3cret\n"},
        {{"", "", "http://h/d", "", ""}, "dav://h/d", ""},
        {{"", "", "http://h/d", "", "s3cret"}, "dav://h/d", "\ns3cret\n"},
        {{"", "", "https://h/", "a b", "x"}, "davs://a%20b@h/", "x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const auto command = WebDavMount::commandFor(c.connection, Backend::gio);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->program, "gio");
        EXPECT_EQ(command->arguments, (QStringList{"mount", c.target}));
        EXPECT_EQ(command->input, c.input);
        EXPECT_TRUE(command->environment.isEmpty());
        // A variable inherited from the parent process must be removed, since gio has no use for
        // it.
        EXPECT_TRUE(command->unset.contains(WebDavMount::kPasswordVariable));
    }
}

TEST(WebDavMountTest, OnlyHttpAddressesAreMounted)
{
    for (const char* url : {"ftp://h/", "file:///etc", "smb://h/share", "h/dav", "", "https://"}) {
        SCOPED_TRACE(url);
        for (const Backend backend : {Backend::gio, Backend::osascript}) {
            EXPECT_FALSE(WebDavMount::commandFor({"", "", url, "u", "p"}, backend));
            const auto result = test::runTask(WebDavMount(backend).mount({"", "", url, "u", "p"}));
            EXPECT_EQ(result, (WebDavMountResult{false, "unsupported address"}));
        }
    }
}

TEST(WebDavMountTest, CleanFailurePrefersErrorThenOutputThenWord)
{
    // Both texts are trimmed before the choice, so an error output of blanks and a line break
    // counts as empty and the standard output is used.
    EXPECT_EQ(WebDavMount::cleanFailure("  denied \n", "out"), "denied");
    EXPECT_EQ(WebDavMount::cleanFailure(" \n", "  only out\n"), "only out");
    EXPECT_EQ(WebDavMount::cleanFailure("", ""), "error");
}

// --- running the tool ----------------------------------------------------------------

// A stand-in tool that writes its arguments, the password variable and its
// standard input to TOOL.log, prints OUT and ERR and exits with CODE.
void writeTool(const QString& folder, const QString& name, int code, const QString& out, const QString& err)
{
    QFile file(QDir(folder).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // "${VAR-unset}" without a colon prints "unset" only if the variable is absent; an empty one
    // gives "env:". The read loop runs until standard input is closed, so the caller must close it
    // or the script never ends.
    file.write(QStringLiteral("#!/bin/sh\n"
                              "log=\"$(dirname \"$0\")/%1.log\"\n"
                              "for a in \"$@\"; do printf 'arg:%s\\n' \"$a\" >> \"$log\"; done\n"
                              "printf 'env:%s\\n' \"${ORBVANE_MOUNT_PASSWORD-unset}\" >> \"$log\"\n"
                              "while IFS= read -r line; do printf 'in:%s\\n' \"$line\" >> \"$log\"; done\n"
                              "printf '%2'\nprintf '%3' >&2\nexit %4\n")
                   .arg(name, out, err)
                   .arg(code)
                   .toUtf8());
    // Closed before it is run, because the system can refuse to execute a file that is still open
    // for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A missing log gives an empty list, the same as a tool that never ran. Scripts append to their
// log, so a second run in the same folder adds to the first.
QStringList logOf(const QString& folder, const QString& name)
{
    QFile file(QDir(folder).filePath(name + ".log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

TEST(WebDavMountTest, ToolsRunWithoutShellAndPasswordNeverInArguments)
{
    test::TempDir bin;
    writeTool(bin.path(), "gio", 0, "", "");
    writeTool(bin.path(), "osascript", 0, "", "");
    test::ScopedEnv env;
    // The scripts' folder comes first so that they win over installed tools; the old PATH stays
    // because the scripts call dirname.
    env.set("PATH", (bin.path() + ":" + qEnvironmentVariable("PATH")).toUtf8());
    // Planted in the parent's environment: gio must not see it at all, and osascript must see the
    // connection's password in its place.
    env.set(WebDavMount::kPasswordVariable, "leaked");
    const WebDavConnection connection{"", "", "https://h/d/", "bob", "p w;$(x)"};

    EXPECT_EQ(test::runTask(WebDavMount(Backend::gio).mount(connection)), (WebDavMountResult{true, ""}));
    // Blanks, ";" and "$(x)" arrive unchanged, which shows that no shell has read the password.
    EXPECT_EQ(logOf(bin.path(), "gio"), (QStringList{"arg:mount", "arg:davs://bob@h/d/", "env:unset", "in:p w;$(x)"}));

    EXPECT_TRUE(test::runTask(WebDavMount(Backend::osascript).mount(connection)).ok);
    const QStringList log = logOf(bin.path(), "osascript");
    // Eight argument lines and one environment line. An "in:" line would make it ten, so nothing
    // came over standard input.
    ASSERT_EQ(log.size(), 9);
    EXPECT_EQ(log[7], "arg:bob");
    EXPECT_EQ(log[8], "env:p w;$(x)");
}

TEST(WebDavMountTest, FailingToolGivesItsCleanedMessage)
{
    struct Case {
        const char* out;
        const char* err;
        const char* message;
    };
    // The doubled backslash leaves the line break to the script's printf, and the cleaning step
    // has to trim it again.
    const Case cases[] = {{"", "  mount failed: denied\\n", "mount failed: denied"},
                          {"  only stdout  ", "", "only stdout"},
                          {"", "", "error"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A new folder for each case keeps the scripts and their logs apart.
        test::TempDir bin;
        writeTool(bin.path(), "gio", 2, c.out, c.err);
        test::ScopedEnv env;
        env.set("PATH", (bin.path() + ":" + qEnvironmentVariable("PATH")).toUtf8());
        EXPECT_EQ(test::runTask(WebDavMount(Backend::gio).mount({"", "", "http://h/", "", ""})),
                  (WebDavMountResult{false, c.message}));
    }
}

TEST(WebDavMountTest, MissingToolIsAFailureNotAnException)
{
    test::TempDir empty;
    test::ScopedEnv env;
    // PATH holds just an empty folder, so the program cannot be started. That has to come back as
    // a result with some message; its wording is left open.
    env.set("PATH", empty.path().toUtf8());
    const auto result = test::runTask(WebDavMount(Backend::osascript).mount({"", "", "http://h/", "", ""}));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.message.isEmpty());
}

} // namespace
} // namespace orbvane
