/*
 * Checks the file server's value types without starting a server. Tests set the fields of a
 * FileServerState and read what it derives from them: the token, the slot identity and relay URL
 * that carry this token, and the sync progress. The others cover the names and order of the sync
 * kinds and the way SyncInfo and FolderShare pass through JSON, including damaged share lists.
 */
#include "core/fileserver/file_server_state.h"
#include "core/fileserver/folder_share.h"
#include "core/fileserver/sync_info.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// One row of the token table: three inputs and the token they should give. An empty string stands
// for a value that is not set.
struct TokenCase {
    const char* login;
    const char* username;
    const char* remoteCode;
    const char* token;
};

class RemoteTokenTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(RemoteTokenTest, FromLoginElseUserAndCode)
{
    const auto& c = GetParam();
    FileServerState state;
    state.accountLogin = QString::fromUtf8(c.login);
    state.config.username = QString::fromUtf8(c.username);
    state.remoteCode = QString::fromUtf8(c.remoteCode);
    EXPECT_EQ(state.remoteToken(), QString::fromUtf8(c.token));
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoteTokenTest,
                         ::testing::Values(
                             // the account slug: lower case, before "@", only a-z 0-9 . _ -
                             TokenCase{"Home.Box@example.org", "orbvane", "abc234", "home.box"},
                             TokenCase{"Ann+Lee@example.org", "orbvane", "abc234", "annlee"},
                             // a one-letter slug falls back to the user name and the code
                             TokenCase{"a@example.org", "orbvane", "abc234", "orbvane-abc234"},
                             TokenCase{"", "Orb Vane", "abc234", "orbvane-abc234"},
                             // a user name of symbols only reads as "user"
                             TokenCase{"", "!!!@@@", "abc234", "user-abc234"},
                             // 30 letters are cut to 20
                             TokenCase{"", "abcdefghijklmnopqrstuvwxyzabcd", "abc234", "abcdefghijklmnopqrst-abc234"},
                             // neither a slug nor a code
                             TokenCase{"x@example.org", "orbvane", "", ""}),
                         [](const ::testing::TestParamInfo<TokenCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the index is used and not the login with its "@" and
                             // dots. Inserting a row renumbers those after it.
                             return "case" + std::to_string(info.index);
                         });

TEST(FileServerStateTest, SlotIdentityNeedsTokenAndDeviceKey)
{
    FileServerState state;
    state.accountLogin = QStringLiteral("home.box@example.org");
    // The login alone already gives a token, but without a device key there is no identity, not
    // even a partial one.
    EXPECT_EQ(state.slotIdentity(), QString());
    state.deviceKey = QStringLiteral("d7");
    EXPECT_EQ(state.slotIdentity(), QStringLiteral("home.box/d7"));
    state.accountLogin.clear();
    // Without a login the token needs the remote code, which was never set, so the device key
    // alone yields nothing.
    EXPECT_EQ(state.slotIdentity(), QString()) << "no remote code either";
}

TEST(FileServerStateTest, RemoteUrlOverTheRelay)
{
    FileServerState state;
    state.remoteRelayHost = QStringLiteral("relay.example:8443");
    // A relay host without a token gives an empty URL, not a link with a gap in its path.
    EXPECT_EQ(state.remoteUrl(), QString());
    state.remoteCode = QStringLiteral("abc234");
    // The user name was not set here, so "orbvane" is the default of a new configuration.
    EXPECT_EQ(state.remoteUrl(), QStringLiteral("https://relay.example:8443/fs/orbvane-abc234/"));
}

TEST(FileServerStateTest, CopyWithSwitches)
{
    FileServerState state;
    state.remoteCode = QStringLiteral("abc234");
    state.error = QStringLiteral("old");
    state.relayUnreachableHost = QStringLiteral("r1");

    // Fields left out of the braces keep their old values, and the source state is untouched.
    // Leaving a field out therefore can't empty it, which is why error and relayUnreachableHost
    // have clear switches of their own.
    const auto replaced = state.copyWith({.running = true, .error = QStringLiteral("new")});
    EXPECT_TRUE(replaced.running);
    EXPECT_EQ(replaced.error, QStringLiteral("new"));
    EXPECT_EQ(replaced.relayUnreachableHost, QStringLiteral("r1"));
    EXPECT_EQ(replaced.remoteCode, QStringLiteral("abc234"));

    // clearError wins over a given error
    const auto cleared = state.copyWith({.error = QStringLiteral("new"), .clearError = true});
    EXPECT_FALSE(cleared.error.has_value());

    const auto reachable = state.copyWith({.clearRelayUnreachable = true});
    EXPECT_FALSE(reachable.relayUnreachableHost.has_value());
    // Each switch clears its own field only, so the error outlives the clearing of the relay host.
    EXPECT_EQ(reachable.error, QStringLiteral("old"));
}

TEST(FileServerStateTest, SyncProgressIsClamped)
{
    FileServerState state;
    // With a total of zero there is no fraction to give, so the result is empty and no division by
    // zero can occur.
    EXPECT_FALSE(state.syncProgress().has_value());
    state.syncTotalBytes = 200;
    state.syncDoneBytes = 50;
    EXPECT_DOUBLE_EQ(*state.syncProgress(), 0.25);
    // 500 of 200 bytes would be 2.5, which is cut to 1.0.
    state.syncDoneBytes = 500;
    EXPECT_DOUBLE_EQ(*state.syncProgress(), 1.0);
}

TEST(SyncInfoKindTest, KeepsItsOrderAndNames)
{
    // Written out in full so that renaming, moving or adding a kind fails here. The bare name also
    // goes into the JSON, as "done" does below, while toString puts the type's name in front.
    const QStringList expected{"none",
                               "folderSharedWithOtherAccount",
                               "folderContentsVanished",
                               "deviceNotRecognized",
                               "deviceRemovedFromAccount",
                               "needRemoteAccess",
                               "preparing",
                               "noOtherDevices",
                               "done",
                               "allRefused",
                               "offlineAndRefused",
                               "allOffline",
                               "stalled"};
    EXPECT_EQ(enumNames(SyncInfoKind::none), expected);
    EXPECT_LT(SyncInfoKind::done, SyncInfoKind::stalled);
    EXPECT_EQ(toString(SyncInfoKind::allOffline), QStringLiteral("SyncInfoKind.allOffline"));
}

TEST(SyncInfoTest, JsonRoundTrip)
{
    SyncInfo info = SyncInfo::of(SyncInfoKind::done);
    info.devices = 2;
    info.viaLan = 1;
    info.directPaused = true;
    const auto json = info.toJson();
    EXPECT_EQ(json["kind"], "done");
    EXPECT_EQ(SyncInfo::fromJson(json), info);
}

TEST(FolderShareTest, StoredListReadsLeniently)
{
    // Of the six entries a1, a2 and a5 survive. An empty id, an empty token and the bare number 5
    // are each skipped without spoiling the rest of the list.
    const auto shares = FolderShare::decodeList(
        QStringLiteral(R"([{"id":"a1","token":"t1"},)"
                       R"({"id":"a2","name":"N","subpath":"x/y","token":"t2","enabled":true,"readOnly":false},)"
                       R"({"id":"","token":"t3"},{"id":"a4","token":""},5,)"
                       R"({"id":"a5","token":"t5","enabled":"yes","readOnly":0}])"));
    ASSERT_EQ(shares.size(), 3);
    // a1 names neither switch, so these are the defaults: a stored share is off and read-only
    // unless it says otherwise.
    EXPECT_FALSE(shares[0].enabled);
    EXPECT_TRUE(shares[0].readOnly);
    EXPECT_TRUE(shares[1].enabled);
    EXPECT_FALSE(shares[1].readOnly);
    EXPECT_EQ(shares[1].subpath, QStringLiteral("x/y"));
    // only the booleans count
    EXPECT_FALSE(shares[2].enabled);
    // The number 0 is not taken as false, so a5 stays read-only, just as "yes" did not enable it.
    EXPECT_TRUE(shares[2].readOnly);
    EXPECT_EQ(FolderShare::decodeList(FolderShare::encodeList(shares)), shares);
    // An object in place of the array, or no text at all, reads as an empty list.
    EXPECT_TRUE(FolderShare::decodeList(QStringLiteral("{}")).isEmpty());
    EXPECT_TRUE(FolderShare::decodeList(QString()).isEmpty());
}

} // namespace
} // namespace orbvane
