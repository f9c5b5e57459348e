#include "core/webdav/login_throttle.h"

#include "core/util/manual_timer_source.h"
#include "tests/core/webdav/webdav_test_fixture.h"

#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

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

TEST(LoginThrottle, OverallBudgetAcrossAddressesGrowsTheDelay)
{
    ManualClock clock{5'000'000};
    ManualTimerSource timers{clock};
    LoginThrottle throttle(clock, timers);
    // Each address fails once only: none of them is throttled on its own.
    int next = 0;
    const auto failFromNewAddresses = [&](int count) {
        for (int i = 0; i < count; ++i, ++next)
            throttle.noteFailure(QHostAddress(quint32(0x0a000000 + next)));
    };
    struct Step {
        int failures;
        qint64 delayMs;
    };
    const Step steps[] = {
        {LoginThrottle::kFreeFailuresOverall, 0},
        {1, LoginThrottle::kDelayMs},
        {LoginThrottle::kFreeFailuresOverall - 1, LoginThrottle::kDelayMs},
        {1, 2 * LoginThrottle::kDelayMs},
        {LoginThrottle::kFreeFailuresOverall, 4 * LoginThrottle::kDelayMs},
        {4 * LoginThrottle::kFreeFailuresOverall, LoginThrottle::kMaxDelayMs},
    };
    for (const auto& step : steps) {
        failFromNewAddresses(step.failures);
        EXPECT_EQ(throttle.overallDelayMs(), step.delayMs) << next << " failures";
        EXPECT_FALSE(throttle.throttled(QHostAddress(quint32(0x0a000000))));
    }
    clock.advance(LoginThrottle::kWindowMs);
    EXPECT_EQ(throttle.overallDelayMs(), 0);
}

class LoginThrottleServer : public WebDavFixture {
protected:
    void SetUp() override
    {
        WebDavFixture::SetUp();
        server->config().loginThrottle = std::make_shared<LoginThrottle>(clock, timers);
    }
    // A request sent from `from` (a loopback address of its own) without
    // waiting for the answer.
    std::unique_ptr<QTcpSocket> send(const QHostAddress& from, const QByteArray& authorization)
    {
        auto socket = std::make_unique<QTcpSocket>();
        EXPECT_TRUE(socket->bind(from));
        socket->connectToHost(QHostAddress::LocalHost, port());
        EXPECT_TRUE(socket->waitForConnected(5000));
        socket->write("GET /f HTTP/1.1\r\nHost: x\r\nAuthorization: " + authorization + "\r\n\r\n");
        socket->flush();
        return socket;
    }
    // The status of the answer that has come in (read once).
    static QByteArray status(QTcpSocket& socket) { return socket.readLine().mid(9, 3); }
    static QByteArray awaitStatus(QTcpSocket& socket)
    {
        if (!QTest::qWaitFor([&] { return socket.canReadLine(); }, 10000))
            return {};
        return status(socket);
    }
    // How many of the sockets have an answer.
    static std::size_t answered(const std::vector<std::unique_ptr<QTcpSocket>>& sockets)
    {
        QCoreApplication::processEvents();
        return std::count_if(sockets.begin(), sockets.end(), [](const auto& socket) { return socket->canReadLine(); });
    }

    ManualClock clock{5'000'000};
    ManualTimerSource timers{clock};
    const QByteArray wrong = basicAuth("user", "guess");
    const QByteArray right = basicAuth("user", QStringLiteral("sécret").toUtf8());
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

TEST_F(LoginThrottleServer, ParallelGuessesFromOneAddressGoOutOneAtATime)
{
    const QHostAddress guesser("127.0.0.1");
    for (int i = 0; i < LoginThrottle::kFreeFailures; ++i)
        EXPECT_EQ(anonymous("GET", "/f", {{"Authorization", wrong}}).status, 401);

    // A burst of guesses: a few wait their turn, one second apart; the rest
    // are turned away before their credentials are read.
    std::vector<std::unique_ptr<QTcpSocket>> waiting;
    for (int i = 0; i < LoginThrottle::kMaxWaitingRefusals; ++i) {
        waiting.push_back(send(guesser, wrong));
        ASSERT_TRUE(QTest::qWaitFor([&] { return timers.pendingDelays().size() == waiting.size(); }, 10000));
    }
    EXPECT_EQ(timers.pendingDelays(), (std::vector<qint64>{1000, 2000, 3000, 4000}));
    std::vector<std::unique_ptr<QTcpSocket>> turnedAway;
    for (int i = 0; i < 20; ++i)
        turnedAway.push_back(send(guesser, i == 7 ? right : wrong));
    for (auto& socket : turnedAway)
        EXPECT_EQ(awaitStatus(*socket), "503");
    EXPECT_EQ(timers.pendingDelays().size(), 4u);

    // Another address with the right password is served at once.
    EXPECT_EQ(awaitStatus(*send(QHostAddress("127.0.0.2"), right)), "404");

    for (std::size_t second = 1; second <= LoginThrottle::kMaxWaitingRefusals; ++second) {
        timers.advance(LoginThrottle::kDelayMs);
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered(waiting) == second; }, 10000));
        EXPECT_EQ(answered(waiting), second);
    }
    for (auto& socket : waiting)
        EXPECT_EQ(status(*socket), "401");
}

TEST_F(LoginThrottleServer, GuessesFromManyAddressesShareOneBudget)
{
    // Every address guesses once; past the overall budget the refusals go
    // out one at a time, whichever address they are for.
    std::vector<std::unique_ptr<QTcpSocket>> guesses;
    for (int i = 0; i < LoginThrottle::kFreeFailuresOverall; ++i)
        EXPECT_EQ(awaitStatus(*send(QHostAddress(quint32(0x7f000100 + i)), wrong)), "401");
    EXPECT_TRUE(timers.pendingDelays().empty());
    for (int i = 0; i < 3; ++i) {
        guesses.push_back(send(QHostAddress(quint32(0x7f000200 + i)), wrong));
        ASSERT_TRUE(QTest::qWaitFor([&] { return timers.pendingDelays().size() == guesses.size(); }, 10000));
    }
    EXPECT_EQ(timers.pendingDelays(), (std::vector<qint64>{1000, 2000, 3000}));
    EXPECT_EQ(answered(guesses), 0u);

    // The right password from one more address never waits.
    EXPECT_EQ(awaitStatus(*send(QHostAddress("127.0.3.1"), right)), "404");

    timers.advance(LoginThrottle::kDelayMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered(guesses) == 1; }, 10000));
    timers.advance(2 * LoginThrottle::kDelayMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered(guesses) == 3; }, 10000));
    for (auto& socket : guesses)
        EXPECT_EQ(status(*socket), "401");
}

} // namespace
} // namespace orbvane::test
