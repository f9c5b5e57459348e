// The account server's endpoints: what each operation sends (method, path,
// body bytes in their key order) and what it makes of the answer.
#include "core/http/http_request.h"
#include "core/http/http_response.h"
#include "core/models/json_conversion_error.h"
#include "core/net/http_client.h"
#include "core/network/billing_api_exception.h"
#include "core/network/billing_api_service.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/free_port.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <functional>

namespace orbvane {
namespace {

using Json = nlohmann::ordered_json;
using test::FakeHttpReply;
using test::FakeHttpServer;
using test::runTask;

// The toJson overloads bring the different return types of the operations to one Json value, so a
// single table can hold and compare their results. Text goes through std::string as UTF-8.
Json toJson(const QString& text)
{
    return text.toStdString();
}
// An absent value becomes JSON null, which is why the updateFsSettings row answered with "{}"
// expects nullptr, while an empty but present string would give "".
Json toJson(const std::optional<QString>& text)
{
    return text ? toJson(*text) : Json();
}
// This exact overload wins over the QList template below, which could not compile for strings
// because QString has no toJson() member.
Json toJson(const QStringList& texts)
{
    // Starting from an explicit array keeps an empty list as []; a default Json would stay null
    // and compare unequal to an empty array.
    auto list = Json::array();
    for (const auto& text : texts)
        list.push_back(text.toStdString());
    return list;
}
Json toJson(bool flag)
{
    return flag;
}
// Lets RESULT wrap an operation whose result is already Json, passing it through unchanged.
Json toJson(const Json& json)
{
    return json;
}
// The constraint limits this template to types with a toJson() member, so strings, flags and lists
// drop out of overload resolution here instead of failing inside the body.
template <typename Record>
requires requires(const Record& r)
{
    r.toJson();
}
Json toJson(const Record& record)
{
    return record.toJson();
}
// Handles lists of records, such as the servers or relays, and keeps the order in which the
// service returned them.
template <typename Record>
Json toJson(const QList<Record>& records)
{
    auto list = Json::array();
    for (const auto& record : records)
        list.push_back(record.toJson());
    return list;
}

using Call = std::function<QCoro::Task<Json>(BillingApiService&)>;

// Wraps one service call in a coroutine lambda that yields its result as Json. The lambda captures
// nothing, so the arguments must be literals or otherwise visible without capture. Starting the
// call in its own statement destroys its argument temporaries, such as a QString made from "c1",
// before the co_await. An operation that kept references to its arguments across a suspension
// would therefore read dead objects here, so joining the two statements would make the test
// weaker.
#define RESULT(expr)                                                                                                   \
    [](BillingApiService& api) -> QCoro::Task<Json> {                                                                  \
        auto task = api.expr;                                                                                          \
        co_return toJson(co_await std::move(task));                                                                    \
    }
// The same shape for operations whose result is not looked at. It yields JSON null once the call
// has finished, so rows built with it expect nullptr; a failure still surfaces as an exception
// from the co_await.
#define DONE(expr)                                                                                                     \
    [](BillingApiService& api) -> QCoro::Task<Json> {                                                                  \
        auto task = api.expr;                                                                                          \
        co_await std::move(task);                                                                                      \
        co_return Json();                                                                                              \
    }

// The service over one live base (the account server's) and a closed relay.
class BillingApiEndpointsTest : public ::testing::Test {
protected:
    BillingApiService& api()
    {
        // The service is built on first use, when the base address can be filled in with the fake
        // server's port. Later calls in the same test return the same instance.
        if (!_api)
            _api = std::make_unique<BillingApiService>(
                http, BillingApiOptions{QStringLiteral("http://127.0.0.1:%1").arg(server.port()),
                                        test::closedLoopbackBase()});
        return *_api;
    }

    // Runs one table entry to its end and returns its Json. Exceptions from the operation must
    // come through runTask, since the type error test expects them from this call.
    Json run(const Call& call)
    {
        auto task = call(api());
        return runTask(std::move(task));
    }

    // Members are destroyed in reverse order, so the service goes first, then the server, then the
    // client the service was built with. Keep the client declared ahead of the service.
    HttpClient http;
    FakeHttpServer server;

private:
    std::unique_ptr<BillingApiService> _api;
};

// One table entry, filled by position, so the field order must match the rows. The name serves
// only to label failures; variants of one operation add a note in brackets.
struct EndpointRow {
    const char* operation;
    Call call;
    QByteArray method;
    QByteArray target; // path and query as sent
    QByteArray body;   // as sent; empty for none
    // Body the fake server replies with. The status is not part of the row, as the loop derives it
    // from the method.
    QByteArray answer;
    // Expected value after toJson; null for operations wrapped in DONE.
    Json result;
};

// Carries more than the result shows: client_id, ip and public_key do not reappear in
// kDeviceResult, and the missing status is read as "active".
const QByteArray kDevice =
    R"({"device_id":5,"client_id":"c1","ip":"10.0.0.1","public_key":"pk","config":"[Interface]"})";
// Embeds kDevice as its nested device object. Namespace-scope objects in one source file are
// initialized in order of definition, so this must stay below kDevice.
const QByteArray kLogin =
    R"({"device":)" + kDevice + R"(,"account_email":"a@b.c","access_token":"at","refresh_token":"rt"})";
// Key order matters in these expected values: ordered_json keeps objects as a sequence of pairs,
// and two objects with the same keys in another order compare unequal.
const Json kDeviceResult{{"device_id", 5}, {"status", "active"}, {"config", "[Interface]"}};
const Json kLoginResult{
    {"device", kDeviceResult}, {"account_email", "a@b.c"}, {"access_token", "at"}, {"refresh_token", "rt"}};
// Expected from the operations that sign in without a device. Extra keys in the answer, such as
// display_name in the createAccount row, are dropped.
const Json kIdentityResult{{"account_email", "a@b.c"}, {"access_token", "at"}, {"refresh_token", "rt"}};

// Table test over the whole request and answer cycle. A new operation needs a row with its exact
// bytes; optional arguments deserve a second row, since leaving a key out and sending it empty are
// different requests. An empty fingerprint is left out of registerDevice, for instance, while an
// empty locale is sent as "ui_locale":"".
TEST_F(BillingApiEndpointsTest, EachOperationSendsItsRequestAndReadsItsAnswer)
{
    // Several rows pin lenient reading: email_sent 1 and sent "yes" both count as false,
    // expires_in 60.7 becomes 60, and a missing expires_in becomes 120. Entries with blank or
    // missing names are dropped from the relay, domain and app lists, and the kept names are
    // trimmed. Query values are form encoded, so "a&b=c" goes out as a%26b%3Dc and "s e+" as
    // s+e%2B. Brace lists of pairs that start with a string become objects, hence the explicit
    // Json::array around lists of records.
    const std::vector<EndpointRow> rows{
        {"fetchSystemMessage",
         RESULT(fetchSystemMessage()),
         "GET",
         "/app/system-message",
         "",
         R"({"active":true,"text":" Обновление ","id":3,"extra":1})",
         {{"active", true}, {"text", " Обновление "}, {"id", 3}}},
        {"getServers", RESULT(getServers()), "GET", "/app/servers", "",
         R"([{"id":7,"name":"NL","group":"  EU  ","is_foreign":true,"region":"nl"}])",
         Json::array({{{"id", 7},
                       {"name", "NL"},
                       {"kind", "config"},
                       {"config", ""},
                       {"weight", 1},
                       {"region", "nl"},
                       {"is_foreign", true},
                       {"group", "EU"},
                       {"per_device", false},
                       {"is_whitelist", false},
                       {"is_proxy", false}}})},
        {"getFsRelays", RESULT(getFsRelays()), "GET", "/app/fs-relays", "",
         R"([{"host":" r1.example ","region":" eu ","weight":3},{"host":"  "},{"region":"x"}])",
         Json::array({{{"host", "r1.example"}, {"region", "eu"}, {"weight", 3}}})},
        {"getForceTunnel", RESULT(getForceTunnel()), "GET", "/app/force-tunnel", "",
         R"([{"item":" t.me "},{"item":""},{}])", Json::array({"t.me"})},
        {"getRuDomains", RESULT(getRuDomains()), "GET", "/app/ru-domains", "", R"([{"domain":"ya.ru"},{"domain":" "}])",
         Json::array({"ya.ru"})},
        {"getRuApps", RESULT(getRuApps()), "GET", "/app/ru-apps", "",
         R"([{"package":" ru.sber ","name":"Sber"},{"package":""},{"name":"x"}])",
         Json::array({{{"package", "ru.sber"}}})},
        {"registerDevice", RESULT(registerDevice("c1", QStringLiteral("fp"), "Mac", true, QStringLiteral("macos"))),
         "POST", "/app/devices",
         R"({"client_id":"c1","name":"Mac","platform":"macos","device_fingerprint":"fp","secondary_account":true})",
         kDevice, kDeviceResult},
        {"registerDevice (bare)", RESULT(registerDevice("c1", QStringLiteral(""), "Mac", false)), "POST",
         "/app/devices", R"({"client_id":"c1","name":"Mac"})", kDevice, kDeviceResult},
        {"getDeviceStatus", RESULT(getDeviceStatus("c1")), "GET", "/app/devices/c1", "", kDevice, kDeviceResult},
        {"provisionDeviceOnNode", RESULT(provisionDeviceOnNode("c1", 12)), "POST", "/app/devices/c1/node/12/provision",
         "{}", R"({"config":"vless://x"})", "vless://x"},
        {"reprovisionDevice", RESULT(reprovisionDevice("c1")), "POST", "/app/devices/c1/reprovision", "{}",
         R"({"config":"[Interface]"})", "[Interface]"},
        {"getAccount",
         RESULT(getAccount("c1")),
         "GET",
         "/app/account/c1",
         "",
         R"({"email":"a@b.c","has_password":true,"display_name":"A","devices":[{"device_id":1,"ip":"1.2.3.4","created_at":"2024-01-01","is_current":true}]})",
         {{"email", "a@b.c"},
          {"contact_email", nullptr},
          {"has_password", true},
          {"is_admin", false},
          {"fs_dav_secret", nullptr},
          {"ui_locale", nullptr},
          {"preferred_fs_relay", nullptr},
          {"devices", Json::array({{{"device_id", 1},
                                    {"name", nullptr},
                                    {"ip", "1.2.3.4"},
                                    {"is_current", true},
                                    {"status", "active"}}})}}},
        {"updateFsSettings (all)",
         RESULT(updateFsSettings("c1", QStringLiteral("pw"), QStringLiteral("r1"), QStringLiteral("ru"))), "POST",
         "/app/account/c1/fs-settings", R"({"fs_password":"pw","ui_locale":"ru","preferred_fs_relay":"r1"})",
         R"({"fs_dav_secret":"s3"})", "s3"},
        {"updateFsSettings (empty locale)", RESULT(updateFsSettings("c1", {}, {}, QStringLiteral(""))), "POST",
         "/app/account/c1/fs-settings", R"({"ui_locale":""})", "{}", nullptr},
        {"renameDevice",
         RESULT(renameDevice("c1", 4, "Новый")),
         "PATCH",
         "/app/account/c1/devices/4",
         R"({"name":"Новый"})",
         R"({"device_id":4,"name":"Новый","ip":"1.1.1.1","created_at":"x"})",
         {{"device_id", 4}, {"name", "Новый"}, {"ip", "1.1.1.1"}, {"is_current", false}, {"status", "active"}}},
        {"deleteDevice", DONE(deleteDevice("c1", 4)), "DELETE", "/app/account/c1/devices/4", "", "", nullptr},
        {"deleteAccount", DONE(deleteAccount("c1")), "DELETE", "/app/account/c1", "", "", nullptr},
        {"cabinetLoginUrl", RESULT(cabinetLoginUrl("c1")), "POST", "/app/account/c1/cabinet-login-token", "{}",
         R"({"login_url":"https://cab/x"})", "https://cab/x"},
        {"logout", DONE(logout("c1")), "POST", "/app/account/c1/logout", "{}", "", nullptr},
        {"setPassword", DONE(setPassword("c1", "pw")), "POST", "/app/account/c1/password", R"({"password":"pw"})", "{}",
         nullptr},
        {"emailCredentials", RESULT(emailCredentials("c1", "pw")), "POST", "/app/account/c1/email-credentials",
         R"({"password":"pw"})", R"({"sent":true})", true},
        {"emailCredentials (no password)", RESULT(emailCredentials("c1", "")), "POST",
         "/app/account/c1/email-credentials", "{}", R"({"sent":"yes"})", false},
        {"setContactEmail", DONE(setContactEmail("c1", "e@x")), "POST", "/app/account/c1/set-contact-email",
         R"({"email":"e@x"})", "{}", nullptr},
        {"recoverBound",
         RESULT(recoverBound("c1")),
         "POST",
         "/app/account/c1/recover-bound",
         "{}",
         R"({"has_email":true,"email_masked":"a***@b.c","email_sent":1})",
         {{"has_email", true}, {"email_masked", "a***@b.c"}, {"email_sent", false}}},
        {"getWebDavConnections", RESULT(getWebDavConnections("c1")), "GET", "/app/account/c1/webdav-connections", "",
         R"([{"url":"https://dav","user":"u","z":1}])", Json::parse(R"([{"url":"https://dav","user":"u","z":1}])")},
        {"putWebDavConnections", DONE(putWebDavConnections("c1", Json::parse(R"([{"url":"https://dav"}])"))), "PUT",
         "/app/account/c1/webdav-connections", R"({"connections":[{"url":"https://dav"}]})", "{}", nullptr},
        {"appLogin", RESULT(appLogin("c1", "a@b.c", "pw")), "POST", "/app/login",
         R"({"client_id":"c1","email":"a@b.c","password":"pw"})", kLogin, kLoginResult},
        {"createAccount", RESULT(createAccount("c1", "pw", "bob")), "POST", "/app/account/create",
         R"({"client_id":"c1","username":"bob","from_google":false,"password":"pw"})",
         R"({"account_email":"a@b.c","access_token":"at","refresh_token":"rt","display_name":"Bob"})", kIdentityResult},
        {"createAccount (bare)", RESULT(createAccount("c1", "", "")), "POST", "/app/account/create",
         R"({"client_id":"c1","from_google":false})",
         R"({"account_email":"a@b.c","access_token":"at","refresh_token":"rt"})", kIdentityResult},
        {"suggestLogin", RESULT(suggestLogin()), "GET", "/app/suggest-login", "", "{}", ""},
        {"linkIdentityByCode", RESULT(linkIdentityByCode("c1", "123")), "POST", "/app/identity/link-by-code",
         R"({"client_id":"c1","code":"123"})", R"({"account_email":"a@b.c","access_token":"at","refresh_token":"rt"})",
         kIdentityResult},
        {"confirmLogin", RESULT(confirmLogin("t1")), "POST", "/auth/confirm-login", R"({"token":"t1"})",
         R"({"email":"a@b.c"})", "a@b.c"},
        {"confirmContactChange",
         RESULT(confirmContactChange("t1")),
         "POST",
         "/auth/confirm-contact-change",
         R"({"token":"t1"})",
         R"({"applied":true,"contact_email":"c@d"})",
         {{"applied", true}, {"contact_email", "c@d"}, {"waiting_for", nullptr}}},
        {"forgotPassword", DONE(forgotPassword("a@b.c")), "POST", "/auth/forgot", R"({"email":"a@b.c"})", "{}",
         nullptr},
        {"resetPassword", DONE(resetPassword("pw", "t1")), "POST", "/auth/reset", R"({"token":"t1","password":"pw"})",
         "{}", nullptr},
        {"linkRequest",
         RESULT(linkRequest("c1", "Mac")),
         "POST",
         "/app/link/request",
         R"({"client_id":"c1","device_name":"Mac","platform":"macos"})",
         R"({"code":"ABC","secret":"s","payload":"orbvane://login?c=ABC"})",
         {{"code", "ABC"}, {"secret", "s"}, {"payload", "orbvane://login?c=ABC"}, {"expires_in", 120}}},
        {"linkRequest (no name)",
         RESULT(linkRequest("c1", "")),
         "POST",
         "/app/link/request",
         R"({"client_id":"c1","platform":"macos"})",
         "{}",
         {{"code", ""}, {"secret", ""}, {"payload", ""}, {"expires_in", 120}}},
        {"linkOffer",
         RESULT(linkOffer("c1")),
         "POST",
         "/app/link/offer",
         R"({"client_id":"c1"})",
         R"({"code":"Q","expires_in":60.7})",
         {{"code", "Q"}, {"secret", ""}, {"payload", ""}, {"expires_in", 60}}},
        {"linkPoll",
         RESULT(linkPoll("a&b=c", "s e+")),
         "GET",
         "/app/link/poll?code=a%26b%3Dc&secret=s+e%2B",
         "",
         R"({"status":"approved","device_name":"Phone","login":"not an object"})",
         {{"status", "approved"}, {"device_name", "Phone"}, {"login", nullptr}}},
        {"linkPoll (signed in)",
         RESULT(linkPoll("A", "s")),
         "GET",
         "/app/link/poll?code=A&secret=s",
         "",
         R"({"status":"done","login":)" + kLogin + "}",
         {{"status", "done"}, {"device_name", ""}, {"login", kLoginResult}}},
        {"linkInfo",
         RESULT(linkInfo("X 1")),
         "GET",
         "/app/link/info?code=X+1",
         "",
         R"({"kind":"login","ip":"1.2.3.4","app_version":"2.0"})",
         {{"kind", "login"}, {"status", ""}, {"device_name", ""}, {"platform", ""}, {"ip", "1.2.3.4"}}},
        {"linkClaim", RESULT(linkClaim("c1", "ABC", "Mac")), "POST", "/app/link/claim",
         R"({"code":"ABC","client_id":"c1","device_name":"Mac","platform":"macos"})", kLogin, kLoginResult},
        {"linkApprove", RESULT(linkApprove("c1", "ABC", "")), "POST", "/app/link/approve",
         R"({"code":"ABC","client_id":"c1"})", R"({"device_name":"Phone"})", "Phone"},
        {"linkReject", DONE(linkReject("ABC")), "POST", "/app/link/reject", R"({"code":"ABC"})", "{}", nullptr},
    };
    for (const auto& row : rows) {
        // Adds the operation's name to any failure below, as all rows share the same assertions.
        SCOPED_TRACE(row.operation);
        // Replies are registered by path alone, so the query is cut off:
        // "/app/link/poll?code=A&secret=s" is registered as "/app/link/poll". The full target is
        // still compared further down.
        const QByteArray path = row.target.split('?').first();
        // DELETE rows answer 204 with an empty body, covering success without content. Some rows
        // share a method and path but differ in their answer, such as the two emailCredentials
        // rows, so a later registration has to replace the earlier one.
        server.on(row.method, path, FakeHttpReply{.status = row.method == "DELETE" ? 204 : 200, .body = row.answer});
        // The server's record grows across rows, so each row is measured against the count before
        // its own call.
        const qsizetype before = server.requests().size();
        EXPECT_EQ(run(row.call), row.result);
        // Held in a local so that the reference taken from last() below stays valid.
        const QList<test::FakeHttpRecord> requests = server.requests();
        // Exactly one request per operation: a silent retry or an extra call fails here. ASSERT
        // leaves the test function, so the remaining rows are then not run, and last() is not
        // reached on an empty list.
        ASSERT_EQ(requests.size(), before + 1);
        const test::FakeHttpRecord& sent = requests.last();
        EXPECT_EQ(sent.method, row.method);
        // Compares the target as it was sent, including percent encoding and the order of query
        // parameters.
        EXPECT_EQ(sent.target, row.target);
        // Both bodies are decoded from UTF-8 in the same way, so key order and spacing still
        // count, and names such as "Новый" are compared as text.
        EXPECT_EQ(QString::fromUtf8(sent.body), QString::fromUtf8(row.body));
    }
}

// A ping is reported when its key is "managed-" followed by a number and its time is above zero.
// The number becomes the id and the prefix is dropped.
TEST_F(BillingApiEndpointsTest, PingsAreSentOnlyForManagedServersWithATime)
{
    server.on("POST", "/app/servers/ping", FakeHttpReply{.body = "{}"});
    // Of the four entries only managed-7 passes: managed-x has no number, foo lacks the prefix,
    // and managed-9 has a time of 0. The body is therefore a single pair, id 7 with 120 ms.
    runTask(api().reportServerPings({{"managed-7", 120}, {"managed-x", 50}, {"foo", 30}, {"managed-9", 0}}));
    // Must be an ASSERT, because the next line indexes the first request.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].body, R"({"pings":[{"id":7,"ms":120}]})");

    // Each entry fails for a different reason: no number, another prefix, and a negative time.
    // With the list empty after filtering, the service must skip the request instead of posting an
    // empty array.
    runTask(api().reportServerPings({{"managed-x", 50}, {"own-1", 30}, {"managed-3", -1}}));
    runTask(api().reportServerPings({}));
    EXPECT_EQ(server.requests().size(), 1) << "nothing usable, nothing sent";
}

// With no setting given there is nothing to change, so the call returns nullopt without contacting
// the server. An empty locale counts as given and does send a request, as the table above shows.
TEST_F(BillingApiEndpointsTest, FsSettingsWithNothingGivenSendNothing)
{
    EXPECT_EQ(runTask(api().updateFsSettings("c1")), std::nullopt);
    EXPECT_TRUE(server.requests().isEmpty());
}

// These two calls are best effort: an error status, a malformed body or a refused connection must
// not reach the caller.
TEST_F(BillingApiEndpointsTest, PingReportsAndLinkRejectsSwallowEveryFailure)
{
    server.on("POST", "/app/servers/ping", FakeHttpReply{.status = 500, .body = "<html>"});
    // A success status with broken JSON, so the failure arises while reading the answer and not
    // from the status.
    server.on("POST", "/app/link/reject", FakeHttpReply{.status = 200, .body = "[not json"});
    EXPECT_NO_THROW(runTask(api().reportServerPings({{"managed-1", 10}})));
    EXPECT_NO_THROW(runTask(api().linkReject("ABC")));

    // Both bases are closed, so trying the second after the first fails as well and the calls meet
    // a pure connection failure.
    BillingApiService offline(http, {test::closedLoopbackBase(), test::closedLoopbackBase()});
    EXPECT_NO_THROW(runTask(offline.reportServerPings({{"managed-1", 10}})));
    EXPECT_NO_THROW(runTask(offline.linkReject("ABC")));
    // Counterpart to the lines above: the same offline service does report the failure for an
    // ordinary operation, so the silence is specific to the two calls.
    EXPECT_THROW(runTask(offline.logout("c1")), BillingApiException);
}

// An answer that is valid JSON but has the wrong shape must surface as JsonTypeError, not as a
// record filled with defaults.
TEST_F(BillingApiEndpointsTest, RequiredKeysMissingOrMistypedAreTypeErrors)
{
    // Each row breaks one expectation. A device without created_at fails although that key is
    // absent from the result, and has_password "yes" fails although other flags read a wrong type
    // as false. In linkPoll a login that is an object is read strictly, so an empty device inside
    // it throws, whereas the table above accepts a plain string there as no login. One bad
    // element, such as the "x" after a good connection, fails the whole list.
    const std::vector<std::pair<Call, QByteArray>> rows{
        {RESULT(getAccount("c1")), R"({"email":"a@b.c"})"},
        {RESULT(getAccount("c1")), R"({"email":"a@b.c","devices":[{"device_id":1,"ip":"x"}]})"},
        {RESULT(getAccount("c1")), R"({"email":"a@b.c","devices":[],"display_name":5})"},
        {RESULT(getAccount("c1")), R"({"email":"a@b.c","devices":[],"has_password":"yes"})"},
        {RESULT(getServers()), R"([{"id":"7","name":"NL"}])"},
        {RESULT(getServers()), R"([3])"},
        {RESULT(getDeviceStatus("c1")), R"({"device_id":5,"client_id":"c1","ip":"10.0.0.1"})"},
        {RESULT(reprovisionDevice("c1")), R"({})"},
        {RESULT(cabinetLoginUrl("c1")), R"({"login_url":null})"},
        {RESULT(linkPoll("A", "s")), R"({"login":{"device":{},"account_email":"a"}})"},
        {RESULT(appLogin("c1", "e", "p")), R"({"account_email":"a@b.c","access_token":"at","refresh_token":"rt"})"},
        {RESULT(linkInfo("A")), R"({"kind":"login","app_version":2})"},
        {RESULT(getWebDavConnections("c1")), R"([{"url":"u"},"x"])"},
    };
    for (const auto& [call, answerText] : rows) {
        // A plain local that the handler lambdas below can capture by value, giving each its own
        // copy of the answer.
        const QByteArray answer = answerText;
        SCOPED_TRACE(answer.toStdString());
        // The same answer is registered on every path used by the rows under both methods, so a
        // row needs just its call and answer. A row for a new endpoint needs its path added to
        // this list.
        for (const QByteArray method : {"GET", "POST"}) {
            for (const QByteArray path :
                 {"/app/account/c1", "/app/servers", "/app/devices/c1", "/app/link/poll", "/app/link/info",
                  "/app/account/c1/webdav-connections", "/app/devices/c1/reprovision",
                  "/app/account/c1/cabinet-login-token", "/app/login"})
                server.on(method, path, [answer](HttpRequest&, HttpResponse& response) -> QCoro::Task<void> {
                    // The status is 200 so that the error can come only from reading the body. The
                    // answer lives in the lambda's closure, not in the coroutine frame, so the
                    // registered handler must stay alive until the send completes.
                    co_await response.send(200, answer, "application/json");
                });
        }
        EXPECT_THROW(run(call), JsonTypeError);
    }
}

// Reads records straight from JSON, with no request involved, to pin defaults and the small rules
// built on them.
TEST_F(BillingApiEndpointsTest, RecordsReadTheirDefaults)
{
    // This local hides the fixture's server inside the test. The id 3.9 is cut to 3, a null group
    // reads as empty text, and the missing kind and weight take "config" and 1.
    const auto server = AppServer::fromJson(Json::parse(R"({"id":3.9,"name":"X","group":null})"));
    EXPECT_EQ(server.id, 3);
    EXPECT_EQ(server.kind, "config");
    EXPECT_EQ(server.weight, 1);
    EXPECT_TRUE(server.group.isEmpty());

    // The text keeps its outer spaces when read, so show() has to judge blankness itself: " x " is
    // shown, three spaces are not.
    EXPECT_TRUE(SystemMessage::fromJson(Json::parse(R"({"active":true,"text":" x "})")).show());
    EXPECT_FALSE(SystemMessage::fromJson(Json::parse(R"({"active":true,"text":"   "})")).show());
    // The string "true" is not a boolean and reads as inactive, so the message stays hidden
    // despite its text.
    EXPECT_FALSE(SystemMessage::fromJson(Json::parse(R"({"active":"true","text":"x"})")).show());
    // A null login is accepted as no login, and a poll without a status counts as still pending.
    EXPECT_EQ(AppLinkPoll::fromJson(Json::parse(R"({"login":null})")).status, "pending");
    const QString login = AppLoginResult::fromJson(Json::parse(kLogin.toStdString())).toString();
    EXPECT_TRUE(login.contains("a@b.c")) << login.toStdString();
    EXPECT_FALSE(login.contains("Token")) << "tokens stay out of diagnostics: " << login.toStdString();
}

} // namespace
} // namespace orbvane
