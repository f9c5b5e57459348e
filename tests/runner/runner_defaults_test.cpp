/*
 * Checks RunnerDefaults, a key store kept in one JSON file, against real files in a temporary
 * folder. Most tests write or prepare the file, then build a second object on the same path, so
 * that what they read has come from disk and not from the first object's memory. The typed getters
 * give std::nullopt both for a missing key and for a value of another type.
 */
#include "runner/runner_defaults.h"
#include "tests/support/file_mode.h"
#include "tests/support/temp_dir.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace orbvane;
using orbvane::test::TempDir;

TEST(RunnerDefaults, ValuesSurviveARestart)
{
    TempDir dir;
    // No step here makes the "sub" folder, so the first set has to create it before it can write.
    const QString path = dir.filePath(QStringLiteral("sub/runner.json"));
    {
        RunnerDefaults defaults(path);
        EXPECT_EQ(defaults.getBool(QStringLiteral("orbvane_launch_minimized")), std::nullopt);
        EXPECT_TRUE(defaults.setBool(QStringLiteral("orbvane_launch_minimized"), true));
        // The quotes and the non-ASCII letter come back intact only if JSON escaping and UTF-8
        // both survive the round trip.
        EXPECT_TRUE(defaults.setString(QStringLiteral("orbvane_tallowick_tray_state"), QStringLiteral("{\"a\":1} ё")));
        EXPECT_TRUE(defaults.setString(QStringLiteral("gone"), QStringLiteral("x")));
        EXPECT_TRUE(defaults.remove(QStringLiteral("gone")));
    }
    RunnerDefaults reread(path);
    EXPECT_EQ(reread.getBool(QStringLiteral("orbvane_launch_minimized")), true);
    EXPECT_EQ(reread.getString(QStringLiteral("orbvane_tallowick_tray_state")), QStringLiteral("{\"a\":1} ё"));
    EXPECT_EQ(reread.getString(QStringLiteral("gone")), std::nullopt);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files), QStringList{"runner.json"});
}

TEST(RunnerDefaults, AnotherTypeReadsAsAbsentAndOtherKeysAreKept)
{
    TempDir dir;
    // "yes" is a string and 1 is a number, and neither is converted to a bool. "later" holds a
    // nested value that no getter is asked for, to show that it outlives a rewrite.
    const QString path = dir.write(QStringLiteral("runner.json"),
                                   R"({"orbvane_launch_minimized": "yes", "flag": 1, "later": {"x": [1, 2]}})");
    RunnerDefaults defaults(path);
    EXPECT_EQ(defaults.getBool(QStringLiteral("orbvane_launch_minimized")), std::nullopt);
    EXPECT_EQ(defaults.getBool(QStringLiteral("flag")), std::nullopt);
    EXPECT_EQ(defaults.getString(QStringLiteral("flag")), std::nullopt);

    defaults.setBool(QStringLiteral("flag"), true);
    RunnerDefaults reread(path);
    EXPECT_EQ(reread.getBool(QStringLiteral("flag")), true);
    // The exact bytes pin the key order as well as the indentation: sorted keys would put "flag"
    // first, but the order read from the file is kept.
    EXPECT_EQ(dir.read(QStringLiteral("runner.json")),
              QByteArray("{\n  \"orbvane_launch_minimized\": \"yes\",\n  \"flag\": true,\n"
                         "  \"later\": {\n    \"x\": [\n      1,\n      2\n    ]\n  }\n}\n"));
}

TEST(RunnerDefaults, UnreadableFileIsMovedAsideNotLost)
{
    // In turn: JSON cut off midway, valid JSON whose root is an array, bytes that are not UTF-8,
    // and an empty file. Each gets its own folder, so exactly one moved file can be expected.
    for (const QByteArray& content : {QByteArray("{\"orbvane_launch_minimized\": tru"), QByteArray("[true]"),
                                      QByteArray("\xff\xfe"), QByteArray("")}) {
        SCOPED_TRACE(content.toStdString());
        TempDir dir;
        const QString path = dir.write(QStringLiteral("runner.json"), content);
        RunnerDefaults defaults(path);
        EXPECT_EQ(defaults.getBool(QStringLiteral("orbvane_launch_minimized")), std::nullopt);
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("runner.json.corrupt-*")});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(dir.read(aside[0]), content);
        // With the bad file moved away, the store works as an empty one and its path can be
        // written again.
        EXPECT_TRUE(defaults.setBool(QStringLiteral("orbvane_launch_minimized"), true));
        EXPECT_EQ(RunnerDefaults(path).getBool(QStringLiteral("orbvane_launch_minimized")), true);
    }
}

TEST(RunnerDefaults, FileLivesInTheUsersConfigFolder)
{
    TempDir dir;
    // qgetenv returns an empty array both for an unset and for an empty variable, so this flag
    // decides between restoring and unsetting.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    const QString path = RunnerDefaults::defaultPath();
    // The environment belongs to the whole process, so it is put back before anything is checked
    // and later tests see the old value.
    wasSet ? qputenv("XDG_CONFIG_HOME", saved) : qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(path, dir.filePath(QStringLiteral("com.halvoraconnect.app.runner.json")));
}

TEST(RunnerDefaults, TheFileIsTheUsersAlone)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("runner.json"));
    {
        RunnerDefaults defaults(path);
        EXPECT_TRUE(defaults.setBool(QStringLiteral("orbvane_launch_minimized"), true));
    }
    EXPECT_EQ(test::fileMode(path), 0600);
    test::setFileMode(path, 0644);
    // Building the object is enough to tighten 0644 back to 0600; no value has to be written
    // first.
    RunnerDefaults reread(path);
    EXPECT_EQ(test::fileMode(path), 0600);
    EXPECT_EQ(reread.getBool(QStringLiteral("orbvane_launch_minimized")), true);
}
