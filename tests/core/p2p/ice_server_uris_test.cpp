/*
 * Turns lists of ICE server entries into one stun URI and a list of turn URIs and compares both
 * with a table. Each row is a complete list, so rows also cover how several entries or several
 * urls of one entry combine. Unusable entries are expected to vanish without an error, leaving an
 * empty result when nothing else remains.
 */
#include "core/p2p/ice_server_uris.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// Empty user or credential text leaves its key out of the map, so a row without credentials tests
// absent keys, not empty values.
QVariantMap server(const QVariant& urls, const QString& user = {}, const QString& credential = {})
{
    QVariantMap map{{"urls", urls}};
    if (!user.isEmpty())
        map.insert("username", user);
    if (!credential.isEmpty())
        map.insert("credential", credential);
    return map;
}

TEST(IceServerUris, TurnsTheRelaysListIntoWebrtcbinUris)
{
    struct Case {
        const char* name;
        // A plain variant list, so that a row can also hold entries that are not maps.
        QVariantList servers;
        IceServerUris expected;
    };
    // A missing port becomes 3478 for stun and 5349 for turns. User and password are encoded
    // because a raw "@", ":" or "/" would shift where the host begins: "user@home" becomes
    // "user%40home". Among the junk, 99999 exceeds the highest port, 65535, and "turn:" has no
    // host.
    const std::vector<Case> cases{
        {"stun", {server("stun:stun.example.org:3478")}, {"stun://stun.example.org:3478", {}}},
        {"stun without a port", {server("stun:10.0.0.1")}, {"stun://10.0.0.1:3478", {}}},
        {"turn with credentials", {server("turn:127.0.0.1:3479", "u", "p")}, {{}, {"turn://u:p@127.0.0.1:3479"}}},
        {"turns keeps its scheme and its port default",
         {server("turns:relay.example.org", "u", "p")},
         {{}, {"turns://u:p@relay.example.org:5349"}}},
        {"the transport query stays",
         {server("turn:relay.example.org:443?transport=tcp", "u", "p")},
         {{}, {"turn://u:p@relay.example.org:443?transport=tcp"}}},
        {"several urls of one server share its credentials",
         {server(QVariantList{"stun:a.example:3478", "turn:a.example:3478", "turns:a.example:5349"}, "u", "p")},
         {"stun://a.example:3478", {"turn://u:p@a.example:3478", "turns://u:p@a.example:5349"}}},
        {"symbols in user and password are percent-encoded",
         {server("turn:[::1]:3478", "user@home", "p:a/s s@%?#")},
         {{}, {"turn://user%40home:p%3Aa%2Fs%20s%40%25%3F%23@[::1]:3478"}}},
        {"the first stun server wins",
         {server("stun:one.example:1"), server("stun:two.example:2")},
         {"stun://one.example:1", {}}},
        {"turn without credentials, unknown schemes and junk are left out",
         {server("turn:t.example:3478"), server("stuns:s.example:5349"), server("turn:", "u", "p"),
          server("turn:t.example:99999", "u", "p"), QVariant("stun:not.an.object:1"), server(QVariant(7))},
         {{}, {}}},
        // A relay's list reaches the webrtcbin address as it stands: only
        // plain host names, IPv4 and bracketed IPv6 addresses get there.
        {"hosts holding symbols or blanks are dropped",
         {server(QVariantList{"turn:evil.example#@other:3478", "turn:a b.example:3478", "turn:x/y:3478",
                              "turn:[::1%eth0]:3478", "turn:[fe80::1@x]:1", "turn:-x.example:1",
                              "turn:ok.example:3478?transport=tcp#frag", "turn:ok.example:3478?t=a b"},
                 "u", "p"),
          server("stun:st un.example:1")},
         {{}, {}}},
    };
    // A failed row prints the stun server first, then the turn servers separated by blanks.
    for (const Case& c : cases)
        EXPECT_EQ(IceServerUris::fromIceServers(c.servers), c.expected)
            << c.name << ": " << IceServerUris::fromIceServers(c.servers).stunServer.toStdString() << " "
            << IceServerUris::fromIceServers(c.servers).turnServers.join(' ').toStdString();
}

} // namespace
} // namespace orbvane
