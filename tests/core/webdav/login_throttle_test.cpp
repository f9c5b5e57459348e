#include "core/webdav/login_throttle.h"

#include "core/util/manual_timer_source.h"
#include "tests/core/webdav/webdav_test_fixture.h"

#include <QTest>

namespace orbvane::test {
namespace {

TEST(LoginThrottle, HoldsBackRefusalsAfterTenFailuresAMinute)
{
    ManualClock clock{5'000'000};
    ManualTimerSource timers{clock};
    LoginThrottle throttle(clock, timers);
    const QHostAddress guesser("10.0.0.9");
    const QHostAddress other("10.0.0.10");
    for (int i = 0; i < LoginThrottle::kFreeFailures; ++i) {
        throttle.noteFailure(guesser);
        clock.advance(5'000);
    }
    EXPECT_FALSE(throttle.throttled(guesser));
    throttle.noteFailure(guesser);
    EXPECT_TRUE(throttle.throttled(guesser));
    EXPECT_FALSE(throttle.throttled(other));
    // The window slides: once the first failure is a minute old, ten are
    // left and the next refusal goes out at once again.
    clock.set(5'000'000 + LoginThrottle::kWindowMs);
    EXPECT_FALSE(throttle.throttled(guesser));
    throttle.noteFailure(guesser);
    EXPECT_TRUE(throttle.throttled(guesser));
    clock.advance(LoginThrottle::kWindowMs);
    EXPECT_FALSE(throttle.throttled(guesser));
}

class LoginThrottleServer : public WebDavFixture {
protected:
    void SetUp() override
    {
        WebDavFixture::SetUp();
        server->config().loginThrottle = std::make_shared<LoginThrottle>(clock, timers);
    }
    ManualClock clock{5'000'000};
    ManualTimerSource timers{clock};
};

TEST_F(LoginThrottleServer, DelaysTheEleventhWrongPasswordButNeverTheRightOne)
{
    const Headers wrong{{"Authorization", basicAuth("user", "guess")}};
    // Requests without credentials (a client's first try) are no guesses.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(anonymous("GET", "/f").status, 401);
    for (int i = 0; i < LoginThrottle::kFreeFailures; ++i)
        EXPECT_EQ(anonymous("GET", "/f", wrong).status, 401);
    EXPECT_TRUE(timers.pendingDelays().empty());

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("GET /f HTTP/1.1\r\nHost: x\r\nAuthorization: " + basicAuth("user", "guess") + "\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timers.pendingDelays().empty(); }, 10000));
    EXPECT_EQ(timers.pendingDelays(), std::vector<qint64>{LoginThrottle::kDelayMs});
    QCoreApplication::processEvents();
    EXPECT_EQ(socket.bytesAvailable(), 0);

    // The right password meanwhile is served at once.
    EXPECT_EQ(request("PROPFIND", "/", {{"Depth", "0"}}).status, 207);

    timers.advance(LoginThrottle::kDelayMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.canReadLine(); }, 10000));
    EXPECT_TRUE(socket.readLine().startsWith("HTTP/1.1 401"));
}

} // namespace
} // namespace orbvane::test
