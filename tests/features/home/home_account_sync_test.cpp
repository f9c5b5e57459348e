// The account sync against a local account server: the managed servers
// with their flags, groups and default, the Russian domains and forced
// tunnel, the device registration and the system message.
#include "tests/features/home/home_harness.h"

#include "tests/support/qt_printers.h"

#include "core/app/account_records.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/force_tunnel_notifier.h"
#include "core/routing/managed_server_ids_notifier.h"
#include "core/routing/non_foreign_server_ids_notifier.h"
#include "core/routing/ru_domains_notifier.h"
#include "core/routing/ru_server_ids_notifier.h"
#include "core/routing/server_groups_notifier.h"
#include "core/routing/whitelist_server_ids_notifier.h"
#include "core/storage/routing_repository.h"
#include "core/util/wait_for_task.h"
#include "core/vpn/server_config_parser.h"
#include "core/vpn/servers_notifier.h"
#include "features/container/app_container.h"
#include "features/home/home_account_sync.h"

#include <gtest/gtest.h>

namespace orbvane::test {
namespace {

// The two links differ in scheme, and the tests lean on that: an entry with the vless link can
// become a server here, while one with the hysteria2 link is passed over.
const QByteArray kVless = "vless://b831381d-6324-4d53-ad4f-8cda48b30811@vl.example.com:443?encryption=none";
const QByteArray kHysteria = "hysteria2://secret@hy.example.com:8443?insecure=true";

// The status has a default so that the same helper also scripts a refusal, such as the 500 in the
// registration test.
FakeHttpReply json(const QByteArray& body, int status = 200)
{
    return FakeHttpReply{status, {{"Content-Type", "application/json"}}, body};
}

// A QSet has no fixed iteration order, so its ids are sorted into a list before they are compared.
// The order is by text, which would put "managed-10" ahead of "managed-2".
QStringList sorted(const QSet<QString>& ids)
{
    QStringList list(ids.begin(), ids.end());
    list.sort();
    return list;
}

// Keeps the order of the server list, so an expectation on the result checks the order as well as
// the members.
QStringList serverIds(AppContainer& app)
{
    QStringList ids;
    for (const Server& server : app.core().serverList().state())
        ids.append(serverId(server));
    return ids;
}

// Matches the target by prefix and counts over the server's whole log. "/app/devices" therefore
// also counts a post to "/app/devices/c/node/7/provision", while "/app/devices/" with its slash
// leaves the plain registration out. To show that nothing new was sent, compare with a count taken
// earlier.
int requestsTo(const FakeHttpServer& server, const QByteArray& method, const QByteArray& path)
{
    int count = 0;
    for (const FakeHttpRecord& record : server.requests())
        if (record.method == method && record.target.startsWith(path))
            ++count;
    return count;
}

class HomeAccountSyncTest : public ::testing::Test {
protected:
    // Each call makes a new HomeAccountSync, so whatever the second sync in a test knows of the
    // first has to come from the container. The pump lets work queued by the sync finish before
    // the expectations read the notifiers.
    void sync()
    {
        HomeAccountSync accountSync(home.container());
        waitForTask(accountSync.syncManagedServers());
        home.pump();
    }

    HomeHarness home;
};

TEST_F(HomeAccountSyncTest, SortsEntriesIntoTheSetsAndNeverTakesHysteria2)
{
    // Five entries, each for one rule: 1 is Russian by its kind, 2 is foreign with a group, 3 has
    // a Hysteria2 link, 4 has no flags, and 5 has a kind the sync doesn't take although its link
    // is as good as that of entry 1.
    home.account.on("GET", "/app/servers",
                    json(R"([{"id":1,"name":"RU","kind":"config_ru","config":")" + kVless + R"("},
                              {"id":2,"name":"NL","config":")" +
                         kVless + R"(","is_foreign":true,"group":" EU "},
                              {"id":3,"name":"HY","config":")" +
                         kHysteria + R"(","is_foreign":true},
                              {"id":4,"name":"Home","config":")" +
                         kVless + R"("},
                              {"id":5,"name":"Odd","kind":"other","config":")" +
                         kVless + R"("}])"));
    home.account.on("GET", "/app/ru-domains", json(R"([{"domain":"ya.ru"}])"));
    home.account.on("GET", "/app/force-tunnel", json(R"([{"item":"x.com"}])"));
    sync();
    AppContainer& app = home.container();
    // An id is "managed-" followed by the account's number. Number 3 is missing because of its
    // link and 5 because of its kind.
    EXPECT_EQ(serverIds(app), (QStringList{"managed-1", "managed-2", "managed-4"}));
    EXPECT_EQ(sorted(app.graph().ruServerIds().state()), QStringList{"managed-1"});
    // A missing is_foreign counts as not foreign, which puts entry 4 here. Entry 1 lacks the flag
    // too, but being in the Russian set keeps it out of this one.
    EXPECT_EQ(sorted(app.graph().nonForeignServerIds().state()), QStringList{"managed-4"});
    // The account sent " EU " and the stored group has lost the spaces around it.
    EXPECT_EQ(app.graph().serverGroups().state().value("managed-2"), "EU");
    EXPECT_EQ(app.graph().defaultServerId().state(), "__auto_foreign__") << "the first foreign server, no default yet";
    EXPECT_TRUE(app.graph().ruDomains().state().contains("ya.ru"));
    EXPECT_TRUE(app.graph().forceTunnel().state().contains("x.com"));

    // The account stops listing the default and lists a Hysteria2 link in
    // place of a server we had; empty domain and forced-tunnel answers.
    waitForTask(app.graph().defaultServerId().set(QStringLiteral("managed-4")));
    home.account.on("GET", "/app/servers",
                    json(R"([{"id":1,"name":"RU","kind":"config_ru","config":")" + kVless + R"("},
                              {"id":2,"name":"NL","config":")" +
                         kHysteria + R"(","is_foreign":true}])"));
    home.account.on("GET", "/app/ru-domains", json("[]"));
    home.account.on("GET", "/app/force-tunnel", json("[]"));
    sync();
    // Entry 2 is still listed, so its id stays in the managed set while its server goes. Entry 4
    // is no longer listed and leaves both.
    EXPECT_EQ(serverIds(app), QStringList{"managed-1"});
    EXPECT_EQ(sorted(app.graph().managedServerIds().state()), (QStringList{"managed-1", "managed-2"}))
        << "a Hysteria2 replacement removes the server only";
    EXPECT_EQ(app.graph().defaultServerId().state(), "__auto_foreign__") << "the vanished default";
    EXPECT_FALSE(app.graph().ruDomains().state().contains("ya.ru")) << "an empty answer clears";
    EXPECT_TRUE(app.graph().forceTunnel().state().contains("x.com")) << "an empty answer keeps";
}

TEST_F(HomeAccountSyncTest, AProvisionedNodeIsNotProvisionedAgainButItsFlagsFollow)
{
    home.account.on("GET", "/app/servers",
                    json(R"([{"id":7,"name":"WG","kind":"wg_provision","per_device":true,"group":"Own",)"
                         R"("is_foreign":true,"config":")" +
                         kVless + R"("},
                              {"id":8,"name":"Local","per_device":true,"config":")" +
                         kVless + R"("}])"));
    // The client id is part of the provisioning path, so it has to exist before that path can be
    // scripted. The sync then finds the same stored id and its request meets the scripted answer.
    const QByteArray clientId = home.container().core().routing().getOrCreateClientId().toUtf8();
    home.account.on("POST", "/app/devices/" + clientId + "/node/7/provision",
                    json(R"({"config":")" + kVless + R"("})"));
    sync();
    const int provisioned = requestsTo(home.account, "POST", "/app/devices/");
    EXPECT_EQ(provisioned, 1) << "the node, not the non-foreign entry that is not the default";
    // This answer carries no config for node 7. The new group and the whitelist flag must still
    // arrive, without a second provisioning post to fetch the link again.
    home.account.on("GET", "/app/servers",
                    json(R"([{"id":7,"name":"WG","kind":"wg_provision","per_device":true,"group":"Other",)"
                         R"("is_foreign":true,"is_whitelist":true}])"));
    sync();
    EXPECT_EQ(requestsTo(home.account, "POST", "/app/devices/"), provisioned);
    EXPECT_EQ(home.container().graph().serverGroups().state().value("managed-7"), "Other");
    EXPECT_TRUE(home.container().graph().whitelistServerIds().state().contains("managed-7"));
}

TEST_F(HomeAccountSyncTest, RegistersOncePerRunAndTriesAgainNextRun)
{
    home.account.on("POST", "/app/devices", json(R"({"detail":"busy"})", 500));
    HomeAccountSync firstRun(home.container());
    waitForTask(firstRun.maybeRegisterDevice());
    // The same object doesn't post again even though the first attempt got a 500: what counts for
    // a run is the attempt, not its success.
    waitForTask(firstRun.maybeRegisterDevice());
    EXPECT_EQ(requestsTo(home.account, "POST", "/app/devices"), 1);
    EXPECT_FALSE(home.container().core().routing().getAmsterdamProvisioned());

    home.account.on("POST", "/app/devices",
                    json(R"({"device_id":42,"client_id":"c","ip":"10.0.0.1","public_key":"k","status":"active"})"));
    const QString clientId = home.container().core().routing().getOrCreateClientId();
    home.account.on("GET", QByteArray("/app/devices/") + clientId.toUtf8(),
                    json(R"({"device_id":42,"client_id":"c","ip":"10.0.0.1","public_key":"k","status":"active"})"));
    // A second object over the same container stands for the next start of the application: stored
    // settings remain, the memory of the failed attempt does not.
    HomeAccountSync nextRun(home.container());
    waitForTask(nextRun.maybeRegisterDevice());
    EXPECT_TRUE(home.container().core().routing().getAmsterdamProvisioned());
    EXPECT_EQ(home.container().core().routing().getDeviceId(), 42);
    const auto record = waitForTask(home.container().accounts().deviceStatus().future());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->deviceId, 42);
    // One refused post and one accepted make two. The prefix match would also catch a post below
    // "/app/devices", so the device status is covered as well.
    EXPECT_EQ(requestsTo(home.account, "POST", "/app/devices"), 2) << "the device status posts nothing more";
    // Keeps the last match in the log, which is the accepted registration and not the refused one
    // before it.
    const FakeHttpRecord last = [&] {
        FakeHttpRecord found;
        for (const FakeHttpRecord& record : home.account.requests())
            if (record.method == "POST")
                found = record;
        return found;
    }();
    // The body is searched as raw text, so it has to be compact JSON with no space after the
    // colon.
    EXPECT_TRUE(last.body.contains(R"("platform":"macos")")) << last.body.toStdString();
}

TEST_F(HomeAccountSyncTest, ASystemMessageIsNotifiedOncePerId)
{
    home.account.on("GET", "/app/system-message", json(R"({"active":true,"text":"Maintenance","id":5})"));
    home.runner->script("notifySystemMessage", FakeRunnerAnswer::error("FAILED"));
    HomeAccountSync accountSync(home.container());
    waitForTask(accountSync.maybeNotifySystemMessage());
    waitForTask(accountSync.maybeNotifySystemMessage());
    EXPECT_EQ(home.runner->callsOf("notifySystemMessage").size(), 1);
    // An id is used up once sending was tried, so a failed notification is not repeated for
    // message 5.
    EXPECT_EQ(home.container().core().routing().getNotifiedSystemMessageId(), 5) << "stored although sending failed";
}

} // namespace
} // namespace orbvane::test
