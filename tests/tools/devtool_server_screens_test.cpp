// The server screens' devtool commands: one JSON line each, over --prefs.
#include "tests/support/temp_dir.h"
#include "tests/tools/devtool_runner.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using orbvane::test::runDevtool;
using json = nlohmann::ordered_json;

namespace {

// Malformed output makes parse() throw, which GoogleTest reports as a failure of the running test.
json lineOf(const orbvane::test::DevtoolResult& result)
{
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    return json::parse(result.out.toStdString());
}

} // namespace

TEST(DevtoolServerScreens, ImportFormSaveAndListOverOnePreferenceFile)
{
    orbvane::test::TempDir dir;
    const QString prefs = dir.filePath("prefs.json");
    // The options are prepended in reverse, so the tool receives --keychain memory --prefs, the
    // file and then the command.
    auto run = [&](QStringList args) {
        args.prepend(prefs);
        args.prepend("--prefs");
        args.prepend("memory");
        args.prepend("--keychain");
        return runDevtool(args);
    };

    EXPECT_EQ(lineOf(run({"server-import", "text", ""})), json::parse(R"({"error":"Пустой ввод","server":null})"));

    // One save checks several clean-ups: the port " 51820 " is stored as the number 51820, and an
    // address list of only commas and spaces counts as having no address.
    const json saved = lineOf(run({"server-form", "save", "--fields",
                                   R"({"proto":"wireguard","name":"n","host":"h","port":" 51820 ","wgPrivate":"k",)"
                                   R"("wgPeerPub":"p","wgAddress":",, ,","wgDns":""})"}));
    EXPECT_TRUE(saved["snack"].is_null());
    EXPECT_EQ(saved["server"]["runtimeType"], "wireGuard");
    EXPECT_EQ(saved["server"]["port"], 51820);
    // With no usable address in the form, this default is stored.
    EXPECT_EQ(saved["server"]["localAddresses"], json::parse(R"(["10.0.0.2/32"])"));
    EXPECT_EQ(saved["server"]["dns"], json::array());

    // Name and address are filled in, so the port causes the refusal: "443a" must be a number as a
    // whole, not just start with one.
    const json refused = lineOf(run({"server-form", "save", "--fields", R"({"name":"n","host":"h","port":"443a"})"}));
    EXPECT_EQ(refused["snack"], "Fill in name, address and port");
    EXPECT_TRUE(refused["server"].is_null());

    // Only the WireGuard server is listed; the refused save left nothing behind.
    const json list = lineOf(run({"server-list", "show"}));
    EXPECT_EQ(list["empty"], false);
    ASSERT_EQ(list["sections"].size(), 1u);
    EXPECT_EQ(list["sections"][0]["count"], 1);
    EXPECT_EQ(list["sections"][0]["tiles"][0]["icon"], "wireguard");
    EXPECT_EQ(list["sections"][0]["tiles"][0]["subtitle"], "h:51820 • WireGuard");

    const std::string id = saved["server"]["id"];
    const QString qid = QString::fromStdString(id);
    EXPECT_EQ(lineOf(run({"server-edit", qid})), json::parse(R"({"state":"form","title":"Edit"})"));
    // For a server that already exists, the protocol can no longer be changed in the form.
    EXPECT_EQ(lineOf(run({"server-form", "defaults", qid}))["protoEnabled"], false);
    // A dismissed question keeps the server, which the next command needs in order to delete it.
    EXPECT_EQ(lineOf(run({"server-list", "delete", qid, "--answer", "dismiss"}))["deleted"], false);
    EXPECT_EQ(lineOf(run({"server-list", "delete", qid, "--answer", "yes"})),
              json::parse(R"({"title":"Delete “\u2068n\u2069”?","deleted":true})"));
    EXPECT_EQ(lineOf(run({"server-edit", qid})), json::parse(R"({"state":"notFound","title":"Edit"})"));
}

TEST(DevtoolServerScreens, QrDetectionsCloseOnce)
{
    // The first batch holds no usable text, the second supplies "a", and the third comes after the
    // scanner has closed. "b" and "c" are therefore ignored and the close count stays at 1.
    EXPECT_EQ(lineOf(runDevtool({"qr", "detect", R"([["",null],["a","b"],["c"]])"})),
              json::parse(R"({"result":"a","closed":1})"));
    orbvane::test::TempDir dir;
    const auto missing = runDevtool({"qr", "decode", dir.filePath("none.png")});
    EXPECT_NE(missing.exitCode, 0);
}
