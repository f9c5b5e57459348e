#include "core/relay/relay_host_table.h"

#include "core/network/billing_api_options.h"
#include "core/relay/relay_selection.h"
#include "tests/support/qt_printers.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// A table shaped like the service's: three retired relay names that all
// moved to one relay, and a retired API name.
RelayHostTable sampleTable()
{
    return RelayHostTable(
        {{"old1.example", "r1.example"},
         {"old2.example", "r1.example"},
         {"old3.example", "r1.example"},
         {"oldapi.example", "api.example"}},
        {"r1.example", "r2.example", "r3.example", "r4.example", "r5.example", "api.example", "api2.example"});
}

TEST(RelayHostTable, MigratesHosts)
{
    const auto table = sampleTable();
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        // A retired name without a port moves and gains the service port.
        {"old2.example", "r1.example:8443"},
        {"oldapi.example", "api.example:8443"},
        // A given port is kept.
        {"old1.example:9000", "r1.example:9000"},
        {"r2.example:443", "r2.example:443"},
        {"r3.example", "r3.example:8443"},
        // Hosts outside the set stay as they are.
        {"relay.other", "relay.other"},
        {"relay.other:7000", "relay.other:7000"},
        // Only digits after the last ":" make a port.
        {"old1.example:80a", "old1.example:80a"},
        {":8443", ":8443"},
        {"old1.example:", "old1.example:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(table.migrateHost(c.in), c.out) << c.in;
}

TEST(RelayHostTable, MigratesUrls)
{
    const auto table = sampleTable();
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        // Outside the table: the very same text, however it is written.
        {"https://relay.other/fs/T/d1/", "https://relay.other/fs/T/d1/"},
        {"https://Relay.Other:443/fs/T/", "https://Relay.Other:443/fs/T/"},
        // A built-in host without "/fs/" in its path gets no port.
        {"https://r1.example/app/info", "https://r1.example/app/info"},
        {"https://r1.example/fs/T/d1/", "https://r1.example:8443/fs/T/d1/"},
        {"https://old3.example/fs/T/", "https://r1.example:8443/fs/T/"},
        {"https://old3.example:444/fs/T/", "https://r1.example:444/fs/T/"},
        {"https://old3.example/app/", "https://r1.example/app/"},
        {"not a url", "not a url"},
        {"/fs/T/", "/fs/T/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(table.migrateUrl(c.in), c.out) << c.in;
}

TEST(RelayHostTable, BuiltInTableIsTheServiceShape)
{
    const auto& table = RelayHostTable::builtIn();
    ASSERT_EQ(table.successors().size(), 4);
    const QString relayHost = QUrl(BillingApiOptions::defaultRelayBase()).host();
    const QString accountHost = QUrl(BillingApiOptions::defaultAccountBase()).host();
    QMap<QString, int> targets;
    for (const QString& successor : table.successors())
        ++targets[successor];
    // Three retired relays share one successor; the fourth name is the
    // retired API host.
    EXPECT_EQ(targets, (QMap<QString, int>{{relayHost, 3}, {accountHost, 1}}));
    EXPECT_EQ(table.ownHosts().size(), 7);
    for (const QString& successor : table.successors())
        EXPECT_TRUE(table.ownHosts().contains(successor)) << successor.toStdString();
    EXPECT_EQ(migrateRelayHost(relayHost), RelaySelection::defaultApiRelay());
    const QString retired = table.successors().key(accountHost);
    EXPECT_EQ(migrateRelayHost(retired), accountHost + ":8443");
    EXPECT_EQ(migrateRelayUrl("https://" + retired + "/fs/T/"), "https://" + accountHost + ":8443/fs/T/");
}

} // namespace
} // namespace orbvane
