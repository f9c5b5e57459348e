/*
 * Runs the WebDAV connection controller against a fake HTTP server, with real preferences, routing
 * and keychain services from a fixture. A test first writes the local list and the canned GET and
 * PUT replies, then builds the controller, which loads the list, fetches the account's list and
 * decides which of the two wins. Two stored flags steer that choice: one says a merge has already
 * succeeded, the other that local changes never reached the account. Tests then compare the
 * controller's state, the stored text, the keychain and the recorded PUT requests. Stored keys and
 * the request path both depend on the client id, so set-up has to use the same id as the
 * controller.
 */
#include "core/network/billing_api_service.h"
#include "core/storage/routing_repository.h"
#include "core/webdavclient/webdav_client_controller.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace orbvane {
namespace {

using Json = nlohmann::ordered_json;
using test::FakeHttpReply;
using test::runTask;

const QByteArray kPath = "/app/account/%1/webdav-connections";

class WebDavClientControllerTest : public ::testing::Test {
protected:
    WebDavClientControllerTest()
    {
        BillingApiOptions billing;
        // The request path starts with a slash of its own, so the base must not end in one.
        billing.accountBase = server.url("").toString(QUrl::StripTrailingSlash);
        billing.relayBase = billing.accountBase;
        billing.timeout = std::chrono::milliseconds(5000);
        fixture = std::make_unique<test::CoreServicesFixture>(0, billing);
        fixture->keychain().standsInForSystem = true;
        // Fetched before a controller exists, so that seeded keys and canned replies belong to the
        // slot the controller will open.
        clientId = fixture->services().routing().getOrCreateClientId();
        path = QByteArray("/app/account/") + clientId.toUtf8() + "/webdav-connections";
    }

    // Builds a controller and returns once it is idle. The merge is awaited first because it can
    // itself start a push; waiting for pushes before that could end too early. Replies and stored
    // values must be in place before this call.
    std::unique_ptr<WebDavClientController> start()
    {
        CoreServices& core = fixture->services();
        auto controller = std::make_unique<WebDavClientController>(core.preferences(), core.keychain(), core.billing(),
                                                                   core.routing());
        runTask(controller->settled());
        runTask(controller->pushesSettled());
        return controller;
    }

    // Seeds the list under the scoped key the controller will read, so it has to run before
    // start(). With syncedOnce false the flag is not written at all, which makes the next start
    // count as the first one.
    void store(const Json& list, bool syncedOnce = false)
    {
        CoreServices& core = fixture->services();
        RoutingRepository& routing = core.routing();
        runTask(core.preferences().setString(routing.scopedKeyFor(WebDavClientController::kListKey, clientId),
                                             QString::fromStdString(list.dump())));
        if (syncedOnce)
            runTask(core.preferences().setBool(routing.scopedKeyFor(WebDavClientController::kSyncedOnceKey, clientId),
                                               true));
    }

    // Reads what was really persisted, not what the controller holds in memory. A key that was
    // never written gives a null value, whose size is 0; malformed text makes the parse throw.
    Json storedList(const WebDavClientController& controller)
    {
        const auto text = fixture->services().preferences().getString(controller.listKey());
        return text ? Json::parse(text->toStdString()) : Json();
    }

    // A flag that was never written reads as false.
    bool flag(const QString& key) { return fixture->services().preferences().getBool(key).value_or(false); }

    // Filters the server's records down to pushes and keeps their order, so that last() can serve
    // as the newest push.
    QList<test::FakeHttpRecord> puts() const
    {
        QList<test::FakeHttpRecord> found;
        for (const auto& record : server.requests()) {
            if (record.method == "PUT")
                found.append(record);
        }
        return found;
    }

    // Registers the reply for the value path has at this moment; a test that changes path must
    // call this again. A delay holds the reply back, which keeps a merge open while the test does
    // something else.
    void answerList(const char* body, std::chrono::milliseconds delay = {})
    {
        server.on("GET", path, FakeHttpReply{200, {{"Content-Type", "application/json"}}, body, delay});
    }
    void answerPut(int status) { server.on("PUT", path, FakeHttpReply{status, {}, "{}"}); }

    // Declared before the fixture and therefore destroyed after it, so the services never outlive
    // the server whose address they were given.
    test::FakeHttpServer server;
    std::unique_ptr<test::CoreServicesFixture> fixture;
    QString clientId;
    QByteArray path;
};

// Local form, with "id" where the account form has "conn_id". Tests that expect no push at start
// must answer with the same two entries in account form.
const Json kTwoLocal = Json::parse(R"([{"id":"a","name":"A","url":"https://a/","username":"ua","password":""},
                                       {"id":"b","name":"B","url":"https://b/","username":"","password":""}])");

// --- the start-up merge ------------------------------------------------------------

TEST_F(WebDavClientControllerTest, FirstStartPushesLocalListToEmptyAccount)
{
    // The synced flag is left unset, so an empty account means "never filled" and the two local
    // entries go up instead of being wiped.
    store(kTwoLocal);
    answerList("[]");
    answerPut(200);
    auto controller = start();
    ASSERT_EQ(puts().size(), 1);
    const Json body = Json::parse(puts().first().body.toStdString());
    EXPECT_EQ(body["connections"].size(), 2u);
    EXPECT_EQ(body["connections"][0]["conn_id"], "a");
    EXPECT_EQ(controller->state().size(), 2);
    EXPECT_TRUE(flag(controller->syncedOnceKey()));
    // The push was answered with 200, so nothing local is still waiting to be sent.
    EXPECT_FALSE(flag(controller->localAheadKey()));
}

TEST_F(WebDavClientControllerTest, FirstStartWithNothingAnywhereOnlySetsTheFlag)
{
    answerList("");
    auto controller = start();
    EXPECT_TRUE(controller->state().isEmpty());
    // Nothing on either side means nothing to send, yet the merge counts as done and the flag is
    // set.
    EXPECT_TRUE(puts().isEmpty());
    EXPECT_TRUE(flag(controller->syncedOnceKey()));
}

TEST_F(WebDavClientControllerTest, AccountListIsAdoptedWithPasswordsInTheKeychain)
{
    // With the flag already set the account list wins: local "a" and "b" give way to "s".
    store(kTwoLocal, true);
    // Three entries arrive but one stays, because an entry whose id is empty or missing cannot be
    // addressed later and is dropped.
    answerList(R"([{"conn_id":"s","name":"S","url":"https://s/","username":"u","password":"pw"},
                   {"conn_id":"","name":"no id","url":"https://x/"},{"name":"missing id"}])");
    auto controller = start();
    ASSERT_EQ(controller->state().size(), 1);
    EXPECT_EQ(controller->state().first(), (WebDavConnection{"s", "S", "https://s/", "u", "pw"}));
    const Json stored = storedList(*controller);
    ASSERT_EQ(stored.size(), 1u);
    // The password lives in two places only: in memory, as the state check above shows, and in the
    // keychain. The stored text keeps the key with an empty value.
    EXPECT_EQ(stored[0]["password"], "");
    EXPECT_EQ(runTask(fixture->keychain().read(controller->passwordItem("s"))), QString("pw"));
}

TEST_F(WebDavClientControllerTest, FailedFetchKeepsLocalListAndFlag)
{
    store(kTwoLocal);
    // An error reply must not be read as an empty account. The two entries stay, and the flag
    // stays unset so that a later start can still do the first merge.
    server.on("GET", path, FakeHttpReply{500, {}, "{}"});
    auto controller = start();
    EXPECT_EQ(controller->state().size(), 2);
    EXPECT_FALSE(flag(controller->syncedOnceKey()));
    EXPECT_TRUE(puts().isEmpty());
}

// --- passwords ---------------------------------------------------------------------

TEST_F(WebDavClientControllerTest, ClearTextPasswordMovesToKeychainAndRemovalDeletesIt)
{
    // An entry stored with its password in clear text. The account sends the same entry, so the
    // start changes where the password is kept, not the list.
    store(Json::parse(R"([{"id":"a","name":"A","url":"https://a/","username":"u","password":"old"}])"), true);
    answerList(R"([{"conn_id":"a","name":"A","url":"https://a/","username":"u","password":"old"}])");
    answerPut(200);
    auto controller = start();
    EXPECT_EQ(storedList(*controller)[0]["password"], "");
    EXPECT_EQ(controller->state().first().password, "old");
    const QString item = controller->passwordItem("a");
    EXPECT_TRUE(fixture->keychain().names().contains(item));

    // Removal has to clear the keychain item as well, or the password would outlive its
    // connection.
    runTask(controller->remove("a"));
    runTask(controller->pushesSettled());
    EXPECT_FALSE(fixture->keychain().names().contains(item));
    EXPECT_TRUE(storedList(*controller).empty());
}

TEST_F(WebDavClientControllerTest, PasswordsComeBackFromTheKeychainAtNextStart)
{
    answerList("[]");
    answerPut(200);
    {
        auto controller = start();
        runTask(controller->add({"n", "N", "https://n/", "u", "secret"}));
        runTask(controller->pushesSettled());
        EXPECT_EQ(storedList(*controller)[0]["password"], "");
    }
    // The account now holds what was pushed.
    const Json pushed = Json::parse(puts().last().body.toStdString())["connections"];
    // The pushed entries are already in account form, so they can be served back unchanged as the
    // next GET reply.
    answerList(pushed.dump().c_str());
    auto again = start();
    ASSERT_EQ(again->state().size(), 1);
    EXPECT_EQ(again->state().first().password, "secret");
}

// --- changes --------------------------------------------------------------------------

TEST_F(WebDavClientControllerTest, UpdateOfUnknownIdChangesNothingButIsStillMirrored)
{
    store(kTwoLocal, true);
    // Equal to the local list, so the start itself sends no PUT. The single PUT counted below
    // therefore comes from the update of "zzz".
    answerList(R"([{"conn_id":"a","name":"A","url":"https://a/","username":"ua","password":""},
                   {"conn_id":"b","name":"B","url":"https://b/","username":"","password":""}])");
    answerPut(200);
    auto controller = start();
    const auto before = controller->state();
    runTask(controller->update({"zzz", "Z", "https://z/", "", ""}));
    runTask(controller->pushesSettled());
    EXPECT_EQ(controller->state(), before);
    EXPECT_EQ(puts().size(), 1);

    // A known id is replaced in place: "b" keeps index 1 and "a" stays at index 0.
    runTask(controller->update({"b", "B2", "https://b2/", "", ""}));
    EXPECT_EQ(controller->state()[1].name, "B2");
    EXPECT_EQ(controller->state()[0].id, "a");
}

// --- local changes the account lacks ------------------------------------------------------

TEST_F(WebDavClientControllerTest, ChangeWhoseMirrorFailedSurvivesTheNextStart)
{
    answerList("[]");
    // The push fails, so the change exists only locally. The flag that records this is stored,
    // which lets it outlive the controller.
    answerPut(503);
    {
        auto controller = start();
        runTask(controller->add({"n", "New", "https://n/", "", ""}));
        runTask(controller->pushesSettled());
        EXPECT_TRUE(flag(controller->localAheadKey()));
    }
    // Another device has written the account list meanwhile; ours is ahead.
    answerList(R"([{"conn_id":"o","name":"Other","url":"https://o/"}])");
    answerPut(200);
    auto again = start();
    // Being ahead beats the synced rule: the local list replaces the account's as a whole, so "o"
    // is not merged in. The flag is cleared once the PUT succeeds.
    ASSERT_EQ(again->state().size(), 1);
    EXPECT_EQ(again->state().first().id, "n");
    const Json lastPut = Json::parse(puts().last().body.toStdString());
    EXPECT_EQ(lastPut["connections"][0]["conn_id"], "n");
    EXPECT_FALSE(flag(again->localAheadKey()));
}

TEST_F(WebDavClientControllerTest, ChangeDuringTheMergeIsNotDroppedByIt)
{
    store(kTwoLocal, true);
    // The 300 ms delay keeps the fetch open while add() runs. Had the merge finished first, "s"
    // would have replaced "a" and "b".
    answerList(R"([{"conn_id":"s","name":"S","url":"https://s/"}])", std::chrono::milliseconds(300));
    answerPut(200);
    CoreServices& core = fixture->services();
    // Built directly, because start() would wait for the merge and leave no time to change
    // anything during it.
    WebDavClientController controller(core.preferences(), core.keychain(), core.billing(), core.routing());
    runTask(controller.add({"n", "New", "https://n/", "", ""}));
    runTask(controller.settled());
    runTask(controller.pushesSettled());
    QStringList ids;
    for (const auto& connection : controller.state())
        ids << connection.id;
    // The fetched list is discarded in favour of the changed local one, and the last push carries
    // all three entries.
    EXPECT_EQ(ids, (QStringList{"a", "b", "n"}));
    const Json lastPut = Json::parse(puts().last().body.toStdString());
    EXPECT_EQ(lastPut["connections"].size(), 3u);
}

// --- storage ---------------------------------------------------------------------------------

TEST_F(WebDavClientControllerTest, MalformedStoredListLoadsEmpty)
{
    answerList("[]");
    // Text that is no JSON, an object where an array is expected, and an array with a number among
    // its entries. Each round overwrites the same key.
    for (const char* text : {"not json", "{}", R"([{"id":"a"}, 3])"}) {
        SCOPED_TRACE(text);
        runTask(fixture->services().preferences().setString(
            fixture->services().routing().scopedKeyFor(WebDavClientController::kListKey, clientId), text));
        runTask(fixture->services().preferences().setBool(
            fixture->services().routing().scopedKeyFor(WebDavClientController::kSyncedOnceKey, clientId), true));
        auto controller = start();
        EXPECT_TRUE(controller->state().isEmpty());
    }
}

TEST_F(WebDavClientControllerTest, KeysAreScopedToTheSlot)
{
    answerList("[]");
    RoutingRepository& routing = fixture->services().routing();
    auto legacy = start();
    // The legacy slot uses the bare key; other slots append "::a::" and their client id.
    EXPECT_EQ(legacy->listKey(), routing.isLegacySlot(clientId) ? QString("webdav_connections_v1")
                                                                : QString("webdav_connections_v1::a::") + clientId);
    const QString second = runTask(fixture->services().addAccountSlot());
    runTask(routing.switchActiveSlot(second));
    // Must change before answerList(), which registers its reply under the current path.
    path = QByteArray("/app/account/") + second.toUtf8() + "/webdav-connections";
    answerList("[]");
    auto other = start();
    EXPECT_EQ(other->clientId(), second);
    EXPECT_EQ(other->listKey(), QString("webdav_connections_v1::a::") + second);
    EXPECT_EQ(other->syncedOnceKey(), QString("webdav_synced_once_v1::a::") + second);
}

} // namespace
} // namespace orbvane
