/*
 * Drives the devtool's account slot commands against a preference file in a temporary folder and
 * checks both what they print and how they fail. The fixture puts the same preference path and
 * in-memory keychain in front of each command, so state passes from one run to the next only
 * through that file. One test follows a slot from creation to removal; the other feeds in requests
 * that must be refused.
 */
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devtool_runner.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using orbvane::test::runDevtool;

namespace {

class DevtoolSlots : public ::testing::Test {
protected:
    orbvane::test::DevtoolResult run(QStringList args)
    {
        // Prepending reverses the order, so the value goes in before its option. The result reads
        // --prefs PATH --keychain memory, then the command.
        args.prepend("memory");
        args.prepend("--keychain");
        args.prepend(dir.filePath("prefs.json"));
        args.prepend("--prefs");
        return runDevtool(args);
    }
    // For commands that must succeed: it checks for exit code 0 and strips the trailing newline.
    // Refusals go through run instead, which leaves the exit code to the caller.
    QString line(QStringList args)
    {
        const auto result = run(std::move(args));
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        return result.out.trimmed();
    }
    orbvane::test::TempDir dir;
};

TEST_F(DevtoolSlots, FreshStoreAddScopeAndRemove)
{
    const auto list = nlohmann::json::parse(line({"slots", "list"}).toStdString());
    // Listing a fresh store already yields one slot. The lookups below show that its id was saved
    // as both the legacy and the active one.
    ASSERT_EQ(list.size(), 1u);
    const auto legacy = QString::fromStdString(list[0]["client_id"].get<std::string>());
    EXPECT_EQ(list[0], (nlohmann::json{{"client_id", legacy.toStdString()}, {"email", ""}, {"label", ""}}));
    EXPECT_EQ(line({"prefs", "get", "orbvane.accounts.legacy_client_id.v1"}), "\"" + legacy + "\"");
    EXPECT_EQ(line({"prefs", "get", "orbvane.accounts.active.v1"}), "\"" + legacy + "\"");
    // The legacy slot uses the bare key, while an added slot gets "::a::" and its id appended, as
    // the next scoped-key check shows.
    EXPECT_EQ(line({"scoped-key", "fs_root", legacy}), QStringLiteral("fs_root"));

    const auto second = line({"slots", "add"});
    // 36 characters is the length of a UUID written with hyphens.
    EXPECT_EQ(second.size(), 36);
    EXPECT_EQ(line({"scoped-key", "orbvane.billing.device_id.v1", second}),
              "orbvane.billing.device_id.v1::a::" + second);
    // Adding a slot also makes it active, so the test switches back to the legacy slot before
    // removing the new one.
    EXPECT_EQ(line({"slots", "active"}), second);
    line({"slots", "switch", legacy});
    EXPECT_EQ(line({"slots", "active"}), legacy);

    line({"slots", "remove", second});
    EXPECT_EQ(nlohmann::json::parse(line({"slots", "list"}).toStdString()).size(), 1u);
}

TEST_F(DevtoolSlots, BadRequestsFailOnStderr)
{
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"slots", "switch", "nope"}, "no slot nope"},
        {{"slots", "remove", "nope"}, "no slot nope"},
        {{"slots", "frobnicate"}, "usage: slots"},
        {{"scoped-key", "only-one"}, "usage: scoped-key"},
    };
    // A refusal must leave stdout empty, so that a script reading it cannot take an error for a
    // result; the reason goes to stderr.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto result = run(c.args);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_TRUE(result.out.isEmpty());
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.message))) << result.err.toStdString();
    }
    // The legacy id is generated, so it has to be read from the list before its removal can be
    // tried. This refusal has its own message, unlike that for an unknown id.
    const auto legacy = nlohmann::json::parse(line({"slots", "list"}).toStdString())[0]["client_id"];
    const auto result = run({"slots", "remove", QString::fromStdString(legacy.get<std::string>())});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.err.contains("legacy slot cannot be removed"));
}

} // namespace
