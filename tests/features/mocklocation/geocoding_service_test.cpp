// The place search against a loopback HTTP server: the exact request, how
// answers are read, and every way a search ends in "not found".
#include "core/net/http_client.h"
#include "core/util/clock.h"
#include "core/util/manual_timer_source.h"
#include "core/util/qt_timer_source.h"
#include "features/mocklocation/geocoding_service.h"
#include "tests/features/mocklocation/mock_places.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/run_task.h"
#include "tests/support/scoped_env.h"

#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeHttpReply;
using test::kMoscowAnswer;
using test::runTask;

// Sends place searches to a local HTTP server and checks both the request it receives and the
// place made from its answer. A test registers the reply first, then runs a search on a freshly
// built service, and may read the server's request list afterwards. An empty result stands for
// "not found", whatever the cause. The last tests cover the options read from the environment and
// the time limit, which runs on a manual clock.
class GeocodingServiceTest : public ::testing::Test {
protected:
    test::FakeHttpServer server;
    HttpClient http;
    QtTimerSource timers;

    // Returns a new service that uses the fixture's client and timers. In
    // runTask(service().search(...)) the temporary lives to the end of the full expression, so it
    // outlasts the search that runTask waits for.
    GeocodingService service(bool allowLoopbackHttp = true)
    {
        return GeocodingService(http, timers,
                                {.base = server.url("/").toString(), .allowLoopbackHttp = allowLoopbackHttp});
    }
    void answer(FakeHttpReply reply) { server.on("GET", "/search", std::move(reply)); }
};

TEST_F(GeocodingServiceTest, AsksWithTheTrimmedQueryAsOneEncodedComponentAndItsUserAgent)
{
    answer({.body = kMoscowAnswer});
    const auto place = runTask(service().search(QStringLiteral(" Москва ")));
    ASSERT_TRUE(place);
    EXPECT_EQ(*place, (MockLocation{.name = "Москва", .lat = 55.7558, .lng = 37.6173}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "GET");
    // The base ends in a slash, yet the path has just one. The outer spaces are gone, and the six
    // Cyrillic letters become twelve escaped UTF-8 bytes, "М" being %D0%9C.
    EXPECT_EQ(requests[0].target,
              "/search?format=json&limit=1&accept-language=ru&q=%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0");
    EXPECT_EQ(requests[0].headers.value("User-Agent"), "Orbvane/1.0 (mock-location)");
}

TEST_F(GeocodingServiceTest, TypedDelimitersStayInsideTheQuery)
{
    answer({.body = "[]"});
    runTask(service().search(QStringLiteral("a&limit=50 #b+c/?")));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    // The typed "&limit=50" becomes part of q, so limit=1 stays the sole limit. "+" has to be
    // escaped as well, since a server may read a bare one as a space.
    EXPECT_EQ(requests[0].target, "/search?format=json&limit=1&accept-language=ru&q=a%26limit%3D50%20%23b%2Bc%2F%3F");
}

TEST_F(GeocodingServiceTest, BlankQueriesMakeNoRequest)
{
    for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral("\t\n")})
        EXPECT_FALSE(runTask(service().search(blank)));
    // Checked after all three blanks: each must end before anything is sent.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(GeocodingServiceTest, ReadsTheFirstPlaceOfTheAnswer)
{
    struct Case {
        const char* name;
        QByteArray body;
        // Empty where the answer must read as "not found".
        std::optional<MockLocation> place;
    };
    // Both coordinates must be texts that parse as numbers with a decimal point: a JSON number and
    // "55,7558" are refused. Parsing alone is not enough, as "inf" can pass it and 91 lies beyond
    // the latitude limit of 90.
    for (const Case& c : {
             // A missing or null name falls back to the query, while a name of another type
             // refuses the whole answer. The name ends at its first comma. Direction marks and
             // control characters are dropped whether they arrive raw or as JSON escapes, which
             // leaves "kcab Town".
             Case{"first comma part of the name", kMoscowAnswer, MockLocation{"Москва", 55.7558, 37.6173}},
             Case{"no display_name: the query's first part", R"([{"lat":"-33.8688","lon":"151.2093"}])",
                  MockLocation{"Sydney", -33.8688, 151.2093}},
             Case{"null display_name counts as missing", R"([{"display_name":null,"lat":"1","lon":"2"}])",
                  MockLocation{"Sydney", 1, 2}},
             Case{"only the first of several",
                  R"([{"display_name":"A","lat":"1.5","lon":"2.5"},{"display_name":"B","lat":"3","lon":"4"}])",
                  MockLocation{"A", 1.5, 2.5}},
             // A place name is shown and stored: nothing in it may reorder
             // or break what is shown.
             Case{"direction overrides and controls dropped",
                  "[{\"display_name\":\"\u202Ekcab\u202C Town\\u2066\\u0007, Region\",\"lat\":\"1\",\"lon\":\"2\"}]",
                  MockLocation{"kcab Town", 1, 2}},
             Case{"an empty list", "[]", std::nullopt},
             Case{"lat as a number", R"([{"display_name":"A","lat":55.7558,"lon":"37.6173"}])", std::nullopt},
             Case{"lon missing", R"([{"display_name":"A","lat":"55.7558"}])", std::nullopt},
             Case{"a bad number", R"([{"display_name":"A","lat":"55,7558","lon":"37.6173"}])", std::nullopt},
             Case{"not a number at all", R"([{"display_name":"A","lat":"north","lon":"37"}])", std::nullopt},
             Case{"off the globe", R"([{"display_name":"A","lat":"91","lon":"37"}])", std::nullopt},
             Case{"infinite", R"([{"display_name":"A","lat":"inf","lon":"37"}])", std::nullopt},
             Case{"a name that is not text", R"([{"display_name":5,"lat":"1","lon":"2"}])", std::nullopt},
             Case{"an object, not a list", R"({"display_name":"A","lat":"1","lon":"2"})", std::nullopt},
             Case{"a list of texts", R"(["A"])", std::nullopt},
             Case{"not JSON", "<html>busy</html>", std::nullopt},
         }) {
        answer({.body = c.body});
        // The query has outer spaces and a comma to show how the fallback name is made: " Sydney,
        // NSW " is cut at the comma and trimmed to "Sydney".
        EXPECT_EQ(runTask(service().search(QStringLiteral(" Sydney, NSW "))), c.place) << c.name;
    }
}

TEST_F(GeocodingServiceTest, OnlyStatus200Counts)
{
    // The body is a good answer each time, so the status alone can refuse it. 201 and 204 are
    // there because a check for any 2xx status would let them through.
    for (const int status : {500, 404, 201, 204})
        answer({.status = status, .body = kMoscowAnswer});
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(runTask(service().search(QStringLiteral("Москва")))) << i;
}

TEST_F(GeocodingServiceTest, PlainHttpNeedsTheLoopbackSwitch)
{
    answer({.body = kMoscowAnswer});
    // With the switch off, the plain http base is refused before a request leaves, as the empty
    // request list shows.
    EXPECT_FALSE(runTask(service(false).search(QStringLiteral("Москва"))));
    EXPECT_TRUE(server.requests().isEmpty());
    // The switch is on here, but the base names localhost instead of the numeric loopback address,
    // and the search still finds nothing.
    GeocodingService elsewhere(http, timers, {.base = "http://localhost:1", .allowLoopbackHttp = true});
    EXPECT_FALSE(runTask(elsewhere.search(QStringLiteral("Москва"))));
}

TEST_F(GeocodingServiceTest, ARedirectThatLeavesTheAllowedAddressesIsNotRead)
{
    // localhost is the same machine, but not the one address plain http is
    // allowed for.
    const QByteArray elsewhere = "http://localhost:" + QByteArray::number(server.port()) + "/other";
    answer({.status = 302, .headers = {{"Location", elsewhere}}});
    // The target holds a readable answer, so a place in the result would mean that the redirect
    // had been followed and read.
    server.on("GET", "/other", FakeHttpReply{.body = kMoscowAnswer});
    EXPECT_FALSE(runTask(service().search(QStringLiteral("Москва"))));
}

TEST(GeocodingOptions, EnvironmentSetsTheBaseAndTheLoopbackSwitch)
{
    test::ScopedEnv env;
    env.unset("ORBVANE_GEOCODING_BASE");
    // "yes" does not turn the switch on; "1" does, further down.
    env.set("ORBVANE_GEOCODING_ALLOW_LOCAL_HTTP", "yes");
    EXPECT_FALSE(GeocodingOptions::fromEnvironment().allowLoopbackHttp);
    EXPECT_EQ(GeocodingOptions::fromEnvironment().base, GeocodingOptions::defaultBase());
    EXPECT_TRUE(GeocodingOptions::defaultBase().startsWith("https://"));
    env.set("ORBVANE_GEOCODING_BASE", "http://127.0.0.1:8000");
    env.set("ORBVANE_GEOCODING_ALLOW_LOCAL_HTTP", "1");
    // The environment is read at each call, so the values just set take effect without a restart.
    EXPECT_TRUE(GeocodingOptions::fromEnvironment().allowLoopbackHttp);
    EXPECT_EQ(GeocodingOptions::fromEnvironment().base, "http://127.0.0.1:8000");
}

// The outer optional tells whether the search has finished, the inner one whether it found a
// place. Both pointers must stay valid until the task ends.
QCoro::Task<void> searchInto(GeocodingService* service, std::optional<std::optional<MockLocation>>* result)
{
    auto asking = service->search(QStringLiteral("Москва"));
    *result = co_await std::move(asking);
}

TEST(GeocodingTimeLimit, TheWholeRequestIsGivenUpAfter15Seconds)
{
    test::FakeHttpServer server;
    // The answer would come after 20 s of real time; the manual clock
    // reaches the limit long before.
    server.on("GET", "/search", FakeHttpReply{.body = kMoscowAnswer, .delay = std::chrono::seconds(20)});
    HttpClient http;
    ManualClock clock;
    ManualTimerSource timers(clock);
    GeocodingService service(http, timers, {.base = server.url("/").toString(), .allowLoopbackHttp = true});
    std::optional<std::optional<MockLocation>> result;
    auto searching = searchInto(&service, &result);
    // Time may move only once the request has reached the server; otherwise the limit could run
    // out before there is a request to give up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 30000));
    timers.advance(14999);
    // Gives a search that ended too early the chance to deliver its result, so the check below
    // means that 14'999 ms are not enough.
    QCoreApplication::processEvents();
    EXPECT_FALSE(result);
    timers.advance(1);
    // The last millisecond makes 15'000. The result may need further turns of the event loop, so
    // it is waited for in real time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 30000));
    // Tests the inner optional: the search has finished, without a place.
    EXPECT_FALSE(*result);
}

} // namespace
} // namespace orbvane
