/*
 * Checks how folder shares are stored as JSON and how their paths relate to a served root. Encoded
 * lists are compared as exact text and then decoded again, while damaged input shows which records
 * survive and with which flags. The path cases work on strings alone, so no folder has to exist.
 */
#include "core/fileserver/folder_share.h"

#include "core/fileserver/folder_share_status.h"
#include "core/fileserver/share_path.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

TEST(FolderShare, WritesItsKeysInTheStoredOrder)
{
    const FolderShare share{"abcdefghjk", "Фото", "Docs/Фото", "t0123456789abcde", true, false};
    // The comparison is on exact text, so a renamed or reordered key fails here even if decoding
    // would still accept it.
    EXPECT_EQ(FolderShare::encodeList({share}),
              R"([{"id":"abcdefghjk","name":"Фото","subpath":"Docs/Фото","token":"t0123456789abcde",)"
              R"("enabled":true,"readOnly":false}])");
    // Two equal shares both come back: decoding doesn't merge records with the same id.
    EXPECT_EQ(FolderShare::decodeList(FolderShare::encodeList({share, share})), QList<FolderShare>({share, share}));
}

TEST(FolderShare, ReadsDamagedRecordsOnTheSafeSide)
{
    // No "readOnly": read-only. No "enabled": disabled. Anything but the
    // booleans counts the same way.
    const auto shares = FolderShare::decodeList(R"([{"id":"a","token":"t"},)"
                                                R"({"id":"b","token":"t","enabled":"true","readOnly":0},)"
                                                R"({"id":"c","token":"t","enabled":true,"readOnly":false},)"
                                                R"({"id":5,"name":null,"token":"t"},)"
                                                R"(7,"x",{"id":"","token":"t"},{"id":"d"},{"id":"e","token":""}])");
    // Nine elements go in and four come out. The number, the string, and the records with an empty
    // id, no token or an empty token are dropped without losing their neighbours.
    ASSERT_EQ(shares.size(), 4);
    EXPECT_FALSE(shares[0].enabled);
    EXPECT_TRUE(shares[0].readOnly);
    EXPECT_EQ(shares[0].subpath, "");
    EXPECT_FALSE(shares[1].enabled);
    // The stored 0 is a number, not the boolean false, so it can't grant write access.
    EXPECT_TRUE(shares[1].readOnly);
    EXPECT_TRUE(shares[2].enabled);
    EXPECT_FALSE(shares[2].readOnly);
    // A numeric id is kept as its text, while a null name becomes empty.
    EXPECT_EQ(shares[3].id, "5");
    EXPECT_EQ(shares[3].name, "");
    for (const char* bad : {"", "{", "{}", "null", "[1,2"})
        EXPECT_TRUE(FolderShare::decodeList(bad).isEmpty()) << bad;
}

TEST(SharePath, PlacesAPathUnderTheRoot)
{
    const struct {
        const char* root;
        const char* path;
        // An empty string means the root itself; nullopt means the path lies outside it.
        std::optional<QString> sub;
    } cases[] = {
        {"/home/u/Files", "/home/u/Files", ""},
        {"/home/u/Files", "/home/u/Files/", ""},
        {"/home/u/Files", "/home/u/Files/Docs/a", "Docs/a"},
        // Backslashes and doubled separators name the same folder.
        {"/home/u/Files", "\\home\\u\\Files\\Docs\\a", "Docs/a"},
        {"/home/u/Files", "//home//u/Files///Docs//a/", "Docs/a"},
        {"/home/u/Files/", "/home/u/Files/Docs", "Docs"},
        // Outside: a sibling with the root's name as prefix, a parent.
        {"/home/u/Files", "/home/u/Files2/Docs", std::nullopt},
        {"/home/u/Files", "/home/u", std::nullopt},
        {"", "/any/where", "any/where"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SharePath::subpathUnder(c.root, c.path), c.sub) << c.root << " " << c.path;
    EXPECT_EQ(SharePath::basename("/home/u/Files/"), "Files");
    EXPECT_EQ(SharePath::basename("Docs\\Фото"), "Фото");
    // With only separators no last component remains, so a fixed fallback name is returned.
    EXPECT_EQ(SharePath::basename("//"), "Папка");
}

TEST(FolderShare, KeepsTheTokenOutOfItsTextAndNamesTheFullPath)
{
    const FolderShare share{"id", "n", "", "secret-token", true, true};
    EXPECT_FALSE(share.toString().contains("secret-token"));
    EXPECT_EQ(SharePath::fullPath("/r", ""), "/r");
    EXPECT_EQ(SharePath::fullPath("/r", "a/b"), "/r/a/b");
    EXPECT_EQ(FolderShareStatus(), (FolderShareStatus{false, ""}));
    EXPECT_EQ(FolderShareStatus({true, "r:1"}).toJson().dump(), R"({"connected":true,"relayHost":"r:1"})");
}

} // namespace
} // namespace orbvane
