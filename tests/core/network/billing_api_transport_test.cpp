// How the account client's requests travel between its two bases, share
// identical GETs, time out and read answers, against local HTTP servers.
#include "core/models/json_conversion_error.h"
#include "core/net/http_client.h"
#include "core/network/billing_api_exception.h"
#include "core/network/billing_api_service.h"
#include "core/network/billing_api_transport.h"
#include "core/util/format_error.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/free_port.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"

#include <QStringEncoder>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using test::FakeHttpReply;
using test::FakeHttpServer;
using test::runTask;

// A base where nothing listens.
QString baseOf(const FakeHttpServer& server)
{
    return QStringLiteral("http://127.0.0.1:%1").arg(server.port());
}

// The Content-Type carries no charset, so a reply built here is read with the transport's default
// decoding. Tests of a named charset build their FakeHttpReply by hand.
FakeHttpReply json(const QByteArray& body, int status = 200)
{
    return {.status = status, .headers = {{"Content-Type", "application/json"}}, .body = body};
}

// The comparable part of a BillingApiException. Equality covers both fields, so a failure with no
// HTTP status differs from one with the same text and a status.
struct Failure {
    QString message;
    std::optional<int> statusCode;
    friend bool operator==(const Failure&, const Failure&) = default;
};

// GoogleTest finds this by argument-dependent lookup when an EXPECT_EQ fails. A missing status
// prints as -1, which is no HTTP status.
void PrintTo(const Failure& failure, std::ostream* os)
{
    *os << failure.message.toStdString() << " (" << (failure.statusCode ? *failure.statusCode : -1) << ")";
}

// Runs the request to its end and turns the expected exception into a value that can be compared.
// Just BillingApiException is caught: another type, such as HttpClientError, passes through to the
// test. If nothing is thrown, the test is marked failed but goes on with an empty Failure.
template <typename T>
Failure failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const BillingApiException& error) {
        return {error.message(), error.statusCode()};
    }
    ADD_FAILURE() << "the request succeeded";
    return {};
}

// Awaits two requests that are already running side by side.
template <typename T>
QCoro::Task<QList<T>> both(QCoro::Task<T> first, QCoro::Task<T> second)
{
    // Awaiting in turn does not serialise the requests, because both were started when the tasks
    // were created. Results keep the argument order whichever finishes first. If the first throws,
    // the exception leaves here before the second is awaited.
    QList<T> results;
    results.append(co_await std::move(first));
    results.append(co_await std::move(second));
    co_return results;
}

class BillingApiTransportTest : public ::testing::Test {
protected:
    // Builds a fresh transport with no known base and destroys the previous one, so a reference
    // from an earlier call must not be used afterwards. The servers stay, and with them the routes
    // and recorded requests of the same test.
    BillingApiTransport& transport(const QString& account, const QString& relay, std::chrono::milliseconds limit = 5s)
    {
        _transport = std::make_unique<BillingApiTransport>(http, BillingApiOptions{account, relay, limit});
        return *_transport;
    }

    // Declared before _transport, so it is destroyed after the transport that was constructed with
    // it.
    HttpClient http;
    FakeHttpServer account;
    FakeHttpServer relay;

private:
    std::unique_ptr<BillingApiTransport> _transport;
};

// --- choosing the base ------------------------------------------------------------

TEST_F(BillingApiTransportTest, FirstGetWithTheAccountServerClosedTakesTheRelaysAnswer)
{
    relay.on("GET", "/app/servers", json(R"({"from":"relay"})"));
    auto& api = transport(test::closedLoopbackBase(), baseOf(relay));
    EXPECT_FALSE(api.baseKnown());

    // The extra parentheses keep the commas inside the braces from being taken as macro argument
    // separators.
    EXPECT_EQ(runTask(api.get("/app/servers")), (Json{{"from", "relay"}}));
    EXPECT_TRUE(api.baseKnown());
    EXPECT_EQ(api.base(), baseOf(relay));
}

TEST_F(BillingApiTransportTest, TheFasterBaseWinsTheRaceAndLaterRequestsStartThere)
{
    // The 300 ms delay lets the relay answer first. The account server still records the GET,
    // which is how the test sees that both bases were asked.
    account.on("GET", "/app/servers", FakeHttpReply{.body = R"({"from":"account"})", .delay = 300ms});
    relay.on("GET", "/app/servers", json(R"({"from":"relay"})"));
    relay.on("POST", "/app/account/c1/logout", json("{}"));
    auto& api = transport(baseOf(account), baseOf(relay));

    EXPECT_EQ(runTask(api.get("/app/servers")), (Json{{"from", "relay"}}));
    runTask(api.post("/app/account/c1/logout", Json::object()));
    // The raced GET and the POST that followed it.
    EXPECT_EQ(relay.requests().size(), 2);
    EXPECT_EQ(account.requests().size(), 1) << "only the raced GET; the POST starts at the relay";
}

TEST_F(BillingApiTransportTest, OnceABaseIsKnownGetsAreNotRacedAndANetworkFailureMovesToTheOtherBase)
{
    account.on("GET", "/app/a", json(R"({"n":1})"));
    // Slow enough for the account server to win the first race and become the known base, which
    // the rest of the test depends on.
    relay.on("GET", "/app/a", FakeHttpReply{.body = "{}", .delay = 200ms});
    auto& api = transport(baseOf(account), baseOf(relay), 2s);
    runTask(api.get("/app/a"));
    ASSERT_EQ(api.base(), baseOf(account));

    // Closing before a single byte is sent is a network failure, not an HTTP answer, so the same
    // GET goes on to the relay and returns its n of 2.
    account.on("GET", "/app/b", FakeHttpReply{.body = "{}", .closeAfterBytes = 0});
    relay.on("GET", "/app/b", json(R"({"n":2})"));
    EXPECT_EQ(runTask(api.get("/app/b")), (Json{{"n", 2}}));
    EXPECT_EQ(api.base(), baseOf(relay)) << "the base that answered";
}

TEST_F(BillingApiTransportTest, AnHttpErrorIsTheAnswerWithoutFailOver)
{
    account.on("POST", "/app/login", json(R"({"detail":"Сервис занят"})", 503));
    // With no body there is no "detail" to show, so the message falls back to general wording that
    // carries the status.
    account.on("POST", "/app/x", json("", 503));
    relay.on("POST", "/app/login", json("{}"));
    auto& api = transport(baseOf(account), baseOf(relay));

    EXPECT_EQ(failureOf(api.post("/app/login", Json::object())), (Failure{"Сервис занят", 503}));
    EXPECT_EQ(failureOf(api.post("/app/x", Json::object())), (Failure{"Ошибка сервера (503)", 503}));
    EXPECT_TRUE(relay.requests().isEmpty());
    // A 503 still proves that the server can be reached, so it settles the base just as a success
    // would.
    EXPECT_EQ(api.base(), baseOf(account));
}

TEST_F(BillingApiTransportTest, ARacedGetTakesAn503FromTheFirstToAnswer)
{
    account.on("GET", "/app/servers", json("", 503));
    // This reply would be a success, but it comes 300 ms too late: the race ends with the first
    // HTTP answer, whatever its status.
    relay.on("GET", "/app/servers", FakeHttpReply{.body = "[]", .delay = 300ms});
    auto& api = transport(baseOf(account), baseOf(relay));
    EXPECT_EQ(failureOf(api.getList("/app/servers")), (Failure{"Ошибка сервера (503)", 503}));
}

// --- both bases failing -------------------------------------------------------------

TEST_F(BillingApiTransportTest, ARacedGetReportsTheFailureOfTheRequestThatFailedLast)
{
    // The closed port refuses at once while this reply outlasts the 200 ms limit, so the timeout
    // is the later failure and the one reported.
    relay.on("GET", "/app/servers", FakeHttpReply{.body = "[]", .delay = 2s});
    auto& timingOut = transport(test::closedLoopbackBase(), baseOf(relay), 200ms);
    // The 12 in the text is fixed wording: it stays the same with the 200 ms limit here and with
    // 300 ms in the slow-body test.
    EXPECT_EQ(failureOf(timingOut.get("/app/servers")), (Failure{"Сервер не ответил за 12 с", std::nullopt}));
    EXPECT_FALSE(timingOut.baseKnown());

    account.on("GET", "/app/servers", FakeHttpReply{.body = "[]", .delay = 2s});
    // The same race with the roles swapped, showing that the order of failing decides and not
    // which base is which.
    auto& refusing = transport(baseOf(account), test::closedLoopbackBase(), 200ms);
    const Failure last = failureOf(refusing.get("/app/servers"));
    EXPECT_TRUE(last.message.startsWith("Сервер не ответил")) << last.message.toStdString();

    // The account server fails after the relay: its failure is the one reported.
    account.on("GET", "/app/dropped", FakeHttpReply{.body = "{}", .delay = 50ms, .closeAfterBytes = 0});
    // The limit of 1 s is well above the 50 ms delay, so the dropped connection cannot turn into a
    // timeout.
    auto& droppedLast = transport(baseOf(account), test::closedLoopbackBase(), 1s);
    const Failure dropped = failureOf(droppedLast.get("/app/dropped"));
    EXPECT_TRUE(dropped.message.startsWith("Обрыв связи: ")) << dropped.message.toStdString();

    auto& bothClosed = transport(test::closedLoopbackBase(), test::closedLoopbackBase(), 200ms);
    const Failure refused = failureOf(bothClosed.get("/app/servers"));
    EXPECT_TRUE(refused.message.startsWith("Нет сети: ")) << refused.message.toStdString();
    EXPECT_EQ(refused.statusCode, std::nullopt);
}

// Each failure of our own names its kind, so a screen can word it itself;
// the server's own "detail" names none.
TEST_F(BillingApiTransportTest, FailuresNameTheirKind)
{
    account.on("POST", "/app/login", json(R"({"detail":"Сервис занят"})", 503));
    account.on("POST", "/app/x", json("", 503));
    // The body holds %2, which QString::arg would treat as a placeholder. It must come through the
    // building of the message unchanged.
    account.on("POST", "/app/html", FakeHttpReply{.status = 502, .body = "<html>%2</html>"});
    auto& api = transport(baseOf(account), test::closedLoopbackBase());
    // An empty result has two sources: a failure worded by the server, which has no kind, and a
    // request that succeeded. The second also marks the test failed, so the two cannot be
    // confused.
    const auto kindOf = [](QCoro::Task<Json> task) -> std::optional<BillingFailure> {
        try {
            runTask(std::move(task));
        } catch (const BillingApiException& error) {
            return error.failure();
        }
        ADD_FAILURE() << "the request succeeded";
        return std::nullopt;
    };
    EXPECT_EQ(kindOf(api.post("/app/login", Json::object())), std::nullopt);
    EXPECT_EQ(kindOf(api.post("/app/x", Json::object())), BillingFailure::serverError);
    EXPECT_EQ(kindOf(api.post("/app/html", Json::object())), BillingFailure::unreadableAnswer);
    EXPECT_EQ(failureOf(api.post("/app/html", Json::object())), (Failure{"Сервер вернул 502: <html>%2</html>", 502}))
        << "the body is put in as it is";

    auto& bothClosed = transport(test::closedLoopbackBase(), test::closedLoopbackBase(), 200ms);
    EXPECT_EQ(kindOf(bothClosed.get("/app/servers")), BillingFailure::noNetwork);
}

TEST_F(BillingApiTransportTest, APostTriesBothBasesInTurnAndReportsTheLast)
{
    // Outlasts the 200 ms limit, so the POST times out here first and is then refused by the
    // closed relay. The refusal is the later failure, hence the "no network" text rather than the
    // timeout.
    account.on("POST", "/app/login", FakeHttpReply{.body = "{}", .delay = 2s});
    auto& api = transport(baseOf(account), test::closedLoopbackBase(), 200ms);
    const Failure failure = failureOf(api.post("/app/login", Json::object()));
    EXPECT_TRUE(failure.message.startsWith("Нет сети: ")) << failure.message.toStdString();
    EXPECT_EQ(account.requests().size(), 1);
    // Before anything has answered, base() already returns the account base while baseKnown() is
    // false. Callers need baseKnown() to tell a starting value from a proven one.
    EXPECT_EQ(api.base(), baseOf(account)) << "a failure leaves the base as it was";
    EXPECT_FALSE(api.baseKnown());
}

TEST_F(BillingApiTransportTest, ADroppedConnectionIsABreakInTheLink)
{
    // The connection closes after 10 bytes, far short of the 1000-byte body, so the answer counts
    // as lost.
    account.on("POST", "/app/x", FakeHttpReply{.body = QByteArray(1000, 'x'), .closeAfterBytes = 10});
    auto& api = transport(baseOf(account), test::closedLoopbackBase());
    // The relay is tried after the drop and refuses: that is the last failure.
    EXPECT_TRUE(failureOf(api.post("/app/x", Json::object())).message.startsWith("Нет сети: "));

    // With the bases swapped, the refusing one is tried first and the drop comes last, which makes
    // its message visible.
    auto& single = transport(test::closedLoopbackBase(), baseOf(account));
    const Failure dropped = failureOf(single.post("/app/x", Json::object()));
    EXPECT_TRUE(dropped.message.startsWith("Обрыв связи: ")) << dropped.message.toStdString();
}

TEST_F(BillingApiTransportTest, TheTimeLimitCoversTheWholeRequestNotJustSilence)
{
    // A body that keeps trickling in never goes quiet for long.
    account.on("GET", "/app/slow",
               FakeHttpReply{.body = QByteArray(40, ' ') + "{}", .slowChunkBytes = 2, .slowInterval = 50ms});
    // The body is 42 bytes sent 2 at a time, so 21 chunks at 50 ms take about a second. No gap
    // comes near 300 ms, so a limit on silence alone would let the request succeed: leading spaces
    // are valid JSON. The other base refuses at once, leaving the timeout as the last failure.
    auto& api = transport(baseOf(account), test::closedLoopbackBase(), 300ms);
    EXPECT_EQ(failureOf(api.get("/app/slow")), (Failure{"Сервер не ответил за 12 с", std::nullopt}));
}

TEST_F(BillingApiTransportTest, AFailureOutsideTheNetworkIsNotRetriedOnTheOtherBase)
{
    relay.on("POST", "/app/x", json("{}"));
    auto& api = transport(QStringLiteral("ftp://127.0.0.1"), baseOf(relay));
    // The client's own exception comes out unwrapped, and the relay, which has a reply ready, is
    // never asked. Moving to the other base is reserved for network failures.
    EXPECT_THROW(runTask(api.post("/app/x", Json::object())), HttpClientError);
    EXPECT_TRUE(relay.requests().isEmpty());

    // Both bases need the unusable scheme here, since in a race one working base would supply the
    // answer. Unlike the POST, a raced GET wraps the failure in a BillingApiException, the type
    // failureOf catches.
    auto& raced = transport(QStringLiteral("ftp://127.0.0.1"), QStringLiteral("ftp://127.0.0.2"));
    EXPECT_TRUE(failureOf(raced.get("/app/x")).message.startsWith("Сбой сети: "));
}

// --- sharing identical GETs -----------------------------------------------------------

TEST_F(BillingApiTransportTest, ConcurrentGetsOfOnePathShareOneRequest)
{
    // The delay keeps the first GET in flight while the second is made, which is the condition for
    // sharing.
    account.on("GET", "/app/servers", FakeHttpReply{.body = R"([{"id":1}])", .delay = 100ms});
    auto& api = transport(baseOf(account), test::closedLoopbackBase());
    const auto lists = runTask(both(api.getList("/app/servers"), api.getList("/app/servers")));
    EXPECT_EQ(lists[0], lists[1]);
    EXPECT_EQ(lists[0], Json::parse(R"([{"id":1}])"));
    EXPECT_EQ(account.requests().size(), 1);

    // Sharing ends with the request; the finished answer is not kept as a cache.
    runTask(api.getList("/app/servers"));
    EXPECT_EQ(account.requests().size(), 2) << "a GET after the first completed is a new request";
}

TEST_F(BillingApiTransportTest, QueriesThatDifferAreDifferentRequests)
{
    account.on("GET", "/app/link/info", FakeHttpReply{.body = "{}", .delay = 100ms});
    auto& api = transport(baseOf(account), test::closedLoopbackBase());
    // Both are started before either is awaited, so they overlap and would share one request if
    // the query were left out of the comparison. The fake server matches its route on the path
    // alone, while the recorded target keeps the query.
    auto first = api.get("/app/link/info?code=A");
    auto second = api.get("/app/link/info?code=B");
    runTask(both(std::move(first), std::move(second)));
    ASSERT_EQ(account.requests().size(), 2);
    EXPECT_EQ(account.requests()[0].target, "/app/link/info?code=A");
    EXPECT_EQ(account.requests()[1].target, "/app/link/info?code=B");
}

TEST_F(BillingApiTransportTest, CallersOfASharedGetAllSeeItsFailure)
{
    account.on("GET", "/app/account/c1", json(R"({"detail":"нет такого"})", 404));
    auto& api = transport(baseOf(account), test::closedLoopbackBase());
    // Started but not awaited yet. The second caller joins this request and sees the 404 first;
    // the stored task then gives the same failure when awaited, with no new request.
    auto first = api.get("/app/account/c1");
    EXPECT_EQ(failureOf(api.get("/app/account/c1")), (Failure{"нет такого", 404}));
    EXPECT_EQ(failureOf(std::move(first)), (Failure{"нет такого", 404}));
    EXPECT_EQ(account.requests().size(), 1);
}

// --- reading answers ----------------------------------------------------------------

TEST_F(BillingApiTransportTest, AnswersThatAreNotAJsonObject)
{
    account.on("GET", "/app/html", FakeHttpReply{.status = 502, .body = "<html>x</html>"});
    account.on("GET", "/app/list", json("[]"));
    account.on("GET", "/app/empty", FakeHttpReply{.status = 200});
    account.on("GET", "/app/empty-error", FakeHttpReply{.status = 500});
    // A "detail" that is not a string is ignored, and the general text for the status is used.
    account.on("GET", "/app/detail-number", json(R"({"detail":5})", 409));
    auto& api = transport(baseOf(account), test::closedLoopbackBase());

    EXPECT_EQ(failureOf(api.get("/app/html")), (Failure{"Сервер вернул 502: <html>x</html>", 502}));
    // Valid JSON of the wrong shape is a failure for get(), so a BillingApiException can carry the
    // status 200.
    EXPECT_EQ(failureOf(api.get("/app/list")), (Failure{"Сервер вернул 200: []", 200}));
    // An empty body under a success status reads as an empty object, while under an error status
    // it gives the general text.
    EXPECT_EQ(runTask(api.get("/app/empty")), Json::object());
    EXPECT_EQ(failureOf(api.get("/app/empty-error")), (Failure{"Ошибка сервера (500)", 500}));
    EXPECT_EQ(failureOf(api.get("/app/detail-number")), (Failure{"Ошибка сервера (409)", 409}));
}

TEST_F(BillingApiTransportTest, TextWithoutACharsetIsUtf8AndANamedCharsetIsHonoured)
{
    QStringEncoder cp1251("windows-1251");
    // encode() returns a lazy object that refers to its input. Naming QByteArray as the type
    // performs the conversion before the temporary string is gone.
    const QByteArray cyrillic = cp1251.encode(QStringLiteral(R"({"detail":"Привет"})"));
    account.on("POST", "/app/utf8", json(R"({"detail":"Привет"})", 400));
    account.on("POST", "/app/cp1251",
               FakeHttpReply{.status = 400,
                             .headers = {{"Content-Type", "application/json; charset=windows-1251"}},
                             .body = cyrillic});
    // The charset name is in quotes, which the header syntax allows, so the quotes must be
    // stripped before the lookup.
    account.on("POST", "/app/latin1",
               FakeHttpReply{.status = 400,
                             .headers = {{"Content-Type", "application/json; charset=\"ISO-8859-1\""}},
                             .body = R"({"detail":"é"})"});
    auto& api = transport(baseOf(account), test::closedLoopbackBase());

    EXPECT_EQ(failureOf(api.post("/app/utf8", Json::object())), (Failure{"Привет", 400}));
    EXPECT_EQ(failureOf(api.post("/app/cp1251", Json::object())), (Failure{"Привет", 400}));
    // In UTF-8 "é" is the two bytes C3 A9. Read as ISO-8859-1, as the header asks, they become the
    // two characters "Ã" and "©", which shows that the named charset overrides the default.
    EXPECT_EQ(failureOf(api.post("/app/latin1", Json::object())), (Failure{"Ã©", 400}));
}

TEST_F(BillingApiTransportTest, ListAnswers)
{
    account.on("GET", "/app/err", json(R"({"detail":"не то"})", 500));
    account.on("GET", "/app/empty", FakeHttpReply{});
    account.on("GET", "/app/object", json("{}"));
    account.on("GET", "/app/broken", json("[1,"));
    auto& api = transport(baseOf(account), test::closedLoopbackBase());

    EXPECT_EQ(failureOf(api.getList("/app/err")), (Failure{"Ошибка сервера (500)", 500})) << "the body is not read";
    EXPECT_EQ(runTask(api.getList("/app/empty")), Json::array());
    // Unlike get(), getList() lets shape and syntax errors out as JsonTypeError and FormatError,
    // so callers that catch BillingApiException alone will not see them.
    EXPECT_THROW(runTask(api.getList("/app/object")), JsonTypeError);
    EXPECT_THROW(runTask(api.getList("/app/broken")), FormatError);
}

TEST_F(BillingApiTransportTest, OnlyOkAndNoContentDelete)
{
    account.on("DELETE", "/app/a", FakeHttpReply{.status = 204});
    // The body would not parse, so this passes only if a 200 is accepted without reading it.
    account.on("DELETE", "/app/b", FakeHttpReply{.status = 200, .body = "not json"});
    // 202 is a success code in HTTP, yet it counts as a failure here because the deletion is not
    // confirmed as done. Its "detail" becomes the message.
    account.on("DELETE", "/app/c", json(R"({"detail":"ignored"})", 202));
    account.on("DELETE", "/app/d", json(R"({"detail":"нельзя"})", 409));
    // An unreadable error body gives the general text for a delete, where get() and post() would
    // quote it.
    account.on("DELETE", "/app/e", FakeHttpReply{.status = 500, .body = "<html>"});
    auto& api = transport(baseOf(account), test::closedLoopbackBase());

    runTask(api.remove("/app/a"));
    runTask(api.remove("/app/b"));
    EXPECT_EQ(failureOf(api.remove("/app/c")), (Failure{"ignored", 202}));
    EXPECT_EQ(failureOf(api.remove("/app/d")), (Failure{"нельзя", 409}));
    EXPECT_EQ(failureOf(api.remove("/app/e")), (Failure{"Ошибка сервера (500)", 500}));
}

// --- what is sent ---------------------------------------------------------------------

TEST_F(BillingApiTransportTest, OnlyTheContentTypeIsAddedAndNoCredentialOrLanguage)
{
    for (const QByteArray method : {"GET", "POST", "PUT", "PATCH", "DELETE"})
        account.on(method, "/app/account/c1", json("{}"));
    auto& api = transport(baseOf(account), test::closedLoopbackBase());
    // The keys are out of alphabetical order on purpose: ordered_json keeps insertion order, and
    // the body check further down expects "b" before "a" and "ё" as plain UTF-8, not escaped.
    const Json body{{"b", "ё"}, {"a", 1}};
    runTask(api.get("/app/account/c1"));
    runTask(api.post("/app/account/c1", body));
    runTask(api.put("/app/account/c1", body));
    runTask(api.patch("/app/account/c1", body));
    runTask(api.remove("/app/account/c1"));

    const auto sent = account.requests();
    // Must stop the test on a mismatch, since the code below indexes both lists up to the fifth
    // entry.
    ASSERT_EQ(sent.size(), 5);
    // One entry per call above, in the same order. An empty entry means the header is absent, as
    // value() then returns an empty array. PUT and PATCH send the same JSON text as POST but label
    // it text/plain, so the types must not be merged.
    const QList<QByteArray> contentTypes{
        {}, "application/json", "text/plain; charset=utf-8", "text/plain; charset=utf-8", {}};
    for (qsizetype i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(sent[i].method.toStdString());
        EXPECT_EQ(sent[i].headers.value("Content-Type"), contentTypes[i]);
        for (const QByteArray name : {"Authorization", "Cookie", "X-Client-Id", "X-Device-Id"})
            EXPECT_FALSE(sent[i].headers.contains(name)) << name.toStdString();
        EXPECT_EQ(sent[i].headers.value("Accept-Language"), "*") << "no system language reaches the server";
    }
    EXPECT_EQ(sent[1].body, QByteArray(R"({"b":"ё","a":1})"));
    EXPECT_EQ(sent[2].body, sent[1].body);
    EXPECT_TRUE(sent[0].body.isEmpty());
    EXPECT_TRUE(sent[4].body.isEmpty());
}

} // namespace
} // namespace orbvane
