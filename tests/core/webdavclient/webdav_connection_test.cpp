/*
 * Checks the connection record and the list built from it for display. The record converts between
 * the local and account JSON forms, splits credentials out of a typed address and puts them back
 * in encoded form. The display list takes the saved connections and, when the file server state
 * has both a token and a password, puts an entry for the user's own servers in front.
 */
#include "core/fileserver/file_server_state.h"
#include "core/webdavclient/webdav_connection.h"
#include "core/webdavclient/webdav_shown_list.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using Json = nlohmann::ordered_json;

// --- record forms ---------------------------------------------------------------

TEST(WebDavConnectionTest, LocalAndAccountFormsKeepTheirKeysAndDefaults)
{
    // A missing key and an explicit null both load as an empty string, so "name" and "password"
    // end up alike.
    const auto loaded = WebDavConnection::fromJson(Json::parse(R"({"id":"a","url":"https://h/","password":null})"));
    EXPECT_EQ(loaded, (WebDavConnection{"a", "", "https://h/", "", ""}));
    const WebDavConnection full{"i", "N", "https://h/d/", "u", "p"};
    // The ordered JSON type keeps insertion order, so comparing the dumped text fixes the key
    // order as well as the names.
    EXPECT_EQ(full.toJson().dump(), R"({"id":"i","name":"N","url":"https://h/d/","username":"u","password":"p"})");
    EXPECT_EQ(full.toAccountJson().dump(),
              R"({"conn_id":"i","name":"N","url":"https://h/d/","username":"u","password":"p"})");
    EXPECT_EQ(WebDavConnection::fromAccountJson(full.toAccountJson()), full);
    // A missing "conn_id" is not an error here; it gives an empty id, and the controller drops
    // such entries.
    EXPECT_EQ(WebDavConnection::fromAccountJson(Json::parse(R"({"name":"x"})")).id, "");
}

TEST(WebDavConnectionTest, ParseUrlSplitsCredentialsOff)
{
    struct Case {
        const char* text;
        ParsedWebDavUrl expected;
    };
    const Case cases[] = {
        {" https://u:p%40x@h/d ", {"https://h/d", "u", "p@x"}},
        {"  h/dav  ", {"h/dav", "", ""}},
        {"https://bob@h/x", {"https://h/x", "bob", ""}},
        {"https://h/a@b/", {"https://h/a@b/", "", ""}},
        {"http://a%20b:c%3Ad@h:8080/", {"http://h:8080/", "a b", "c:d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WebDavConnection::parseUrl(c.text), c.expected);
    }
}

TEST(WebDavConnectionTest, AuthUrlPutsEncodedCredentialsBack)
{
    struct Case {
        WebDavConnection connection;
        const char* expected;
    };
    // The colon is written even if one half is empty, giving "u:@" or ":p@". Without any
    // credentials, or without a scheme, the address comes back unchanged.
    const Case cases[] = {
        {{"", "", "https://h/d/", "a b", "x:y"}, "https://a%20b:x%3Ay@h/d/"},
        {{"", "", "https://h/d/", "u", ""}, "https://u:@h/d/"},
        {{"", "", "https://h/d/", "", "p"}, "https://:p@h/d/"},
        {{"", "", "https://h/d/", "", ""}, "https://h/d/"},
        {{"", "", "no scheme", "u", "p"}, "no scheme"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.connection.authUrl(), c.expected);
        // A colon inside a name or password must be encoded, or the split would move. For "a b"
        // and "x:y" the part before "@" is "a%20b:x%3Ay", with one plain colon.
        if (!c.connection.username.isEmpty() && c.connection.url.contains("://")) {
            const QString credentials = c.connection.authUrl().section("://", 1).section('@', 0, 0);
            EXPECT_EQ(credentials.count(':'), 1);
        }
    }
}

// --- the shown list -------------------------------------------------------------------

TEST(WebDavConnectionTest, OwnServersEntryComesFirstOnlyWithTokenAndPassword)
{
    // The second saved entry uses the reserved id. It must be left out, or a stored record could
    // pass itself off as the user's own servers.
    const QList<WebDavConnection> saved{{"x", "X", "https://x/", "", ""},
                                        {WebDavConnection::kOwnServersId, "fake", "https://evil/", "", ""}};
    FileServerState withToken;
    withToken.accountLogin = "alice@example.com";
    withToken.remoteRelayHost = "relay.example";
    withToken.config.username = "orbvane";
    withToken.config.password = "secret";
    ASSERT_FALSE(withToken.remoteToken().isEmpty());

    const auto shown = shownWebDavConnections(saved, withToken);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].isOwnServers());
    EXPECT_EQ(shown[0].url, withToken.remoteUrl());
    EXPECT_EQ(shown[0].password, "secret");
    EXPECT_EQ(shown[1].id, "x");

    // Each of these states lacks one of the two halves. No entry is put in front then, and the
    // saved one with the reserved id is still left out.
    FileServerState noPassword = withToken;
    noPassword.config.password.clear();
    FileServerState noToken;
    noToken.config.password = "secret";
    for (const FileServerState& state : {noPassword, noToken}) {
        const auto plain = shownWebDavConnections(saved, state);
        ASSERT_EQ(plain.size(), 1);
        EXPECT_EQ(plain[0].id, "x");
    }
}

} // namespace
} // namespace orbvane
