/*
 * Drives AppBiometrics through a pair of in-process channel ends, as the app side would call it,
 * with a fake authenticator behind it. The fake keeps an authentication open until the test
 * finishes it or a cancel arrives, so the tests can look at the state in between. startCall()
 * begins a call without waiting and returns a holder for the answer, while runTask() is used where
 * the answer is expected without a further step. The last test puts UnavailableAuthenticator in
 * place of the fake.
 */
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "channel/platform_exception.h"
#include "runner/app_biometrics.h"
#include "runner/authenticator.h"
#include "runner/unavailable_authenticator.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"

#include <QCoroSignal>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace orbvane;
using orbvane::test::runTask;

namespace {

// Holds each authentication open until the test (or cancel) ends it.
class FakeAuthenticator : public QObject, public Authenticator {
    Q_OBJECT
public:
    bool available() override { return canAuthenticate; }
    QCoro::Task<bool> authenticate(Request request) override
    {
        requests.push_back(request);
        // Calls are numbered from 1, which leaves 0 free for cancel() to mean whichever call is
        // waiting.
        const int mine = ++started;
        auto ended = qCoro(this, &FakeAuthenticator::ended);
        while (true) {
            const auto [which, result] = co_await ended;
            // A result meant for another call is passed over and the wait goes on. With two calls
            // open, finish() would end number 2 and leave number 1 waiting.
            if (which == mine || which == 0)
                co_return result;
        }
    }
    void cancel() override
    {
        ++cancels;
        emit ended(0, false);
    }
    // The user ends the latest authentication.
    void finish(bool result) { emit ended(started, result); }

    bool canAuthenticate = true;
    std::vector<Request> requests;
    int started = 0;
    int cancels = 0;

signals:
    void ended(int which, bool result);
};

class AppBiometricsTest : public ::testing::Test {
protected:
    AppBiometricsTest() { biometrics->registerWith(messenger.platformEnd()); }

    InProcessMessenger messenger;
    FakeAuthenticator authenticator;
    // Held by pointer so that a test can destroy it early while the messenger and the channel live
    // on. It is declared after the authenticator it uses, and so is destroyed first.
    std::unique_ptr<AppBiometrics> biometrics = std::make_unique<AppBiometrics>(authenticator);
    MethodChannel app{QString::fromLatin1(AppBiometrics::kChannelName), messenger.appEnd()};
};

// Starts a call and gives back where its answer lands.
std::shared_ptr<std::optional<QVariant>> startCall(MethodChannel& channel, const QString& method,
                                                   const QVariant& arguments = {})
{
    auto answer = std::make_shared<std::optional<QVariant>>();
    // The lambda captures nothing and takes both values as parameters, because the closure is gone
    // after this statement while the coroutine keeps its parameters. The shared holder thus stays
    // valid even if the answer comes after the caller has dropped its copy.
    [](QCoro::Task<QVariant> call, std::shared_ptr<std::optional<QVariant>> into) -> QCoro::Task<void> {
        *into = co_await std::move(call);
    }(channel.invokeMethod(method, arguments), answer);
    return answer;
}

} // namespace

TEST_F(AppBiometricsTest, AuthenticateAnswersWhenTheUserIsDone)
{
    const auto answer = startCall(app, QStringLiteral("authenticate"),
                                  QVariantMap{{QStringLiteral("reason"), QStringLiteral("Открыть заметки")}});
    // Lets the call travel to the authenticator; the answer must still be open because the fake
    // has not been told to finish.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer->has_value());
    ASSERT_EQ(authenticator.requests.size(), 1u);
    EXPECT_EQ(authenticator.requests[0].reason, QStringLiteral("Открыть заметки"));
    // The call passes no titles, so these are the defaults.
    EXPECT_EQ(authenticator.requests[0].fallbackTitle, QStringLiteral("Ввести пароль"));
    EXPECT_EQ(authenticator.requests[0].cancelTitle, QStringLiteral("Отменить"));
    authenticator.finish(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer->has_value(); }, 1000));
    EXPECT_EQ(**answer, QVariant(true));
    // Nothing runs any more: cancel has nothing to end.
    EXPECT_EQ(runTask(app.invokeMethod(QStringLiteral("cancel"))), QVariant(true));
    EXPECT_EQ(authenticator.cancels, 0);
}

TEST_F(AppBiometricsTest, ASecondAuthenticateEndsTheFirstWithFalse)
{
    const auto first = startCall(app, QStringLiteral("authenticate"));
    QCoreApplication::processEvents();
    // A reason that is not text is treated like a missing one, as the check at the end shows.
    const auto second = startCall(app, QStringLiteral("authenticate"), QVariantMap{{QStringLiteral("reason"), 7}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->has_value(); }, 1000));
    EXPECT_EQ(**first, QVariant(false));
    // The fake's cancel() ends whatever is waiting, so a cancel sent after the second request had
    // begun would have ended that one as well.
    EXPECT_FALSE(second->has_value());
    authenticator.finish(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->has_value(); }, 1000));
    EXPECT_EQ(**second, QVariant(true));
    // Without a text reason: the default one.
    ASSERT_EQ(authenticator.requests.size(), 2u);
    for (const auto& request : authenticator.requests)
        EXPECT_EQ(request.reason, QStringLiteral("Разблокировка Halvora Connect"));
}

TEST_F(AppBiometricsTest, CancelEndsTheRunningAuthentication)
{
    const auto answer = startCall(app, QStringLiteral("authenticate"));
    QCoreApplication::processEvents();
    // The cancel call itself answers true, while the authentication it ends answers false.
    EXPECT_EQ(runTask(app.invokeMethod(QStringLiteral("cancel"))), QVariant(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer->has_value(); }, 1000));
    EXPECT_EQ(**answer, QVariant(false));
    EXPECT_EQ(authenticator.cancels, 1);
}

TEST_F(AppBiometricsTest, AvailabilityOtherMethodsAndAGoneObject)
{
    EXPECT_EQ(runTask(app.invokeMethod(QStringLiteral("available"))), QVariant(true));
    // Availability is asked anew on each call, so the change shows at once.
    authenticator.canAuthenticate = false;
    EXPECT_EQ(runTask(app.invokeMethod(QStringLiteral("available"))), QVariant(false));
    // Method names are matched by case, and an unknown one is an error while the object lives.
    EXPECT_THROW(runTask(app.invokeMethod(QStringLiteral("Authenticate"))), MissingPluginException);
    // The channel still answers after the object is gone: false for each method, even for cancel,
    // which otherwise gives true, and for the unknown name, which otherwise throws.
    biometrics.reset();
    for (const char* method : {"available", "authenticate", "cancel", "other"})
        EXPECT_EQ(runTask(app.invokeMethod(QString::fromLatin1(method))), QVariant(false)) << method;
}

TEST(UnavailableAuthenticator, ReportsNothingAvailableAndRefusesAtOnce)
{
    InProcessMessenger messenger;
    UnavailableAuthenticator authenticator;
    AppBiometrics biometrics(authenticator);
    biometrics.registerWith(messenger.platformEnd());
    MethodChannel app{QString::fromLatin1(AppBiometrics::kChannelName), messenger.appEnd()};
    EXPECT_EQ(runTask(app.invokeMethod(QStringLiteral("available"))), QVariant(false));
    EXPECT_EQ(runTask(app.invokeMethod(QStringLiteral("authenticate"))), QVariant(false));
    // Cancel answers true here as well, with nothing running.
    EXPECT_EQ(runTask(app.invokeMethod(QStringLiteral("cancel"))), QVariant(true));
}

#include "app_biometrics_test.moc"
