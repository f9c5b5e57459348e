/*
 * Exercises method and event channels over an in-process messenger whose two ends stand for the
 * app and the runner. A test usually sets a handler on one end, starts a call or a listen on the
 * other and drives the returned task with runTask. Delivery is asynchronous, so the gap between
 * starting a task and running it is where the lifetime tests destroy channels or the messenger.
 * The codec tests check which values may cross and how a refusal names the place of the bad one.
 */
#include "channel/codec_value.h"
#include "channel/event_channel.h"
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "channel/platform_exception.h"
#include "tests/support/run_task.h"

#include <QDateTime>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <optional>

using namespace orbvane;
using orbvane::test::runTask;

namespace {

// Both ends of one method channel, joined by the shared name. The messenger is declared first, so
// it is built before the channels that use it and destroyed after them.
struct Link {
    InProcessMessenger messenger;
    MethodChannel app{QStringLiteral("orbvane/vpn"), messenger.appEnd()};
    MethodChannel runner{QStringLiteral("orbvane/vpn"), messenger.platformEnd()};
};

} // namespace

// --- calls and replies ------------------------------------------------------

TEST(MethodChannel, CallReachesOtherSideAndReplyComesBack)
{
    Link link;
    // Echoes the call, so the reply shows both the method name and the argument as the other side
    // received them.
    link.runner.setMethodCallHandler([](MethodCall call) -> QCoro::Task<QVariant> {
        co_return QVariantMap{{QStringLiteral("method"), call.method},
                              {QStringLiteral("value"), call.argument(QStringLiteral("value"))}};
    });
    const auto reply = runTask(link.app.invokeMethod(QStringLiteral("echo"), QVariantMap{{"value", 42}})).toMap();
    EXPECT_EQ(reply.value("method").toString(), QStringLiteral("echo"));
    // Integers travel as 64-bit.
    EXPECT_EQ(reply.value("value").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(reply.value("value").toLongLong(), 42);
}

TEST(MethodChannel, DeliveryIsAsynchronous)
{
    Link link;
    bool handled = false;
    link.runner.setMethodCallHandler([&](MethodCall) -> QCoro::Task<QVariant> {
        handled = true;
        co_return QVariant();
    });
    // Only starts the call. The task is kept so that the flag can be checked before anything gets
    // a chance to deliver it.
    auto task = link.app.invokeMethod(QStringLiteral("ping"));
    EXPECT_FALSE(handled) << "the handler must not run inside the caller's call";
    runTask(std::move(task));
    EXPECT_TRUE(handled);
}

TEST(MethodChannel, BothDirectionsUseTheirOwnHandlers)
{
    Link link;
    // The prefix in each answer tells which side's handler ran; a call that came back to its own
    // side would show the wrong one.
    link.app.setMethodCallHandler(
        [](MethodCall c) -> QCoro::Task<QVariant> { co_return QStringLiteral("app:") + c.method; });
    link.runner.setMethodCallHandler(
        [](MethodCall c) -> QCoro::Task<QVariant> { co_return QStringLiteral("runner:") + c.method; });
    EXPECT_EQ(runTask(link.app.invokeMethod("startVpn")).toString(), QStringLiteral("runner:startVpn"));
    EXPECT_EQ(runTask(link.runner.invokeMethod("forceRedraw")).toString(), QStringLiteral("app:forceRedraw"));
}

// --- errors -----------------------------------------------------------------

TEST(MethodChannel, PlatformErrorCarriesCodeMessageAndDetails)
{
    Link link;
    link.runner.setMethodCallHandler([](MethodCall) -> QCoro::Task<QVariant> {
        throw PlatformException(QStringLiteral("start_failed"), QStringLiteral("port busy"),
                                QStringLiteral("ERR\nport_busy"));
        // Never reached, but the co_return is what makes the lambda a coroutine. Without it the
        // exception would leave the handler call directly and not travel through the returned
        // task.
        co_return QVariant();
    });
    try {
        runTask(link.app.invokeMethod(QStringLiteral("startVpn")));
        FAIL() << "expected PlatformException";
    } catch (const PlatformException& e) {
        // All three parts have to survive the trip, including the line break inside the details.
        EXPECT_EQ(e.code(), QStringLiteral("start_failed"));
        EXPECT_EQ(e.message(), QStringLiteral("port busy"));
        EXPECT_EQ(e.details().toString(), QStringLiteral("ERR\nport_busy"));
    }
}

TEST(MethodChannel, UnhandledChannelOrMethodIsMissingPlugin)
{
    Link link;
    // No handler is set yet, so the channel itself is unanswered; below, a handler exists but
    // refuses the method. The caller sees the same exception type in both cases.
    EXPECT_THROW(runTask(link.app.invokeMethod(QStringLiteral("isTv"))), MissingPluginException);
    link.runner.setMethodCallHandler([](MethodCall call) -> QCoro::Task<QVariant> {
        if (call.method != QLatin1String("known"))
            throw MissingPluginException(QString(), call.method);
        // Reached only for "known"; other names leave through the throw above, which gives an
        // empty channel name on purpose for the check below.
        co_return true;
    });
    EXPECT_TRUE(runTask(link.app.invokeMethod(QStringLiteral("known"))).toBool());
    try {
        runTask(link.app.invokeMethod(QStringLiteral("unknown")));
        FAIL();
    } catch (const MissingPluginException& e) {
        // The handler threw with an empty channel name, so the name seen here has to come from the
        // calling side.
        EXPECT_EQ(e.channel(), QStringLiteral("orbvane/vpn"));
        EXPECT_EQ(e.method(), QStringLiteral("unknown"));
    }
    // An empty handler takes the earlier one away: "known", answered a moment ago, is now missing
    // as well.
    link.runner.setMethodCallHandler({});
    EXPECT_THROW(runTask(link.app.invokeMethod(QStringLiteral("known"))), MissingPluginException);
}

TEST(MethodChannel, OtherHandlerFailuresBecomePlatformErrors)
{
    Link link;
    link.runner.setMethodCallHandler([](MethodCall) -> QCoro::Task<QVariant> {
        // An exception that is neither of the channel's own types: it arrives with the general
        // code "error" and its what() text as the message.
        throw std::runtime_error("boom");
        co_return QVariant();
    });
    try {
        runTask(link.app.invokeMethod(QStringLiteral("x")));
        FAIL();
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("error"));
        EXPECT_EQ(e.message(), QStringLiteral("boom"));
    }
}

TEST(MethodChannel, ReplyOfAnotherKindIsAPlatformError)
{
    Link link;
    link.runner.setMethodCallHandler([](MethodCall) -> QCoro::Task<QVariant> {
        // A QDateTime is not among the kinds the codec carries. The handler itself succeeds, so
        // the failure arises while its reply is encoded and still has to reach the caller instead
        // of leaving the call unanswered.
        co_return QVariantMap{{"when", QDateTime::currentDateTime()}};
    });
    try {
        runTask(link.app.invokeMethod(QStringLiteral("x")));
        FAIL() << "expected PlatformException";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("error"));
        // The message gives the path to the bad value: "value" is the reply itself and "when" the
        // key inside it.
        EXPECT_TRUE(e.message().contains(QStringLiteral("value.when"))) << e.message().toStdString();
    }
}

// --- lifetime ---------------------------------------------------------------

// A call outlives the channel object it was made on: it still goes to (and
// names) that channel, whatever later takes the object's place.
TEST(MethodChannel, CallInFlightKeepsItsChannelWhenTheChannelObjectGoes)
{
    InProcessMessenger messenger;
    MethodChannel runner(QStringLiteral("orbvane/vpn"), messenger.platformEnd());
    QStringList seen;
    runner.setMethodCallHandler([&](MethodCall call) -> QCoro::Task<QVariant> {
        seen << call.method;
        co_return true;
    });
    // An optional keeps its object in place, so the second emplace builds the new channel at the
    // old one's address. A call that held on to the channel object, and not to its name and
    // messenger, would then go out as "orbvane/elsewhere".
    std::optional<MethodChannel> app;
    app.emplace(QStringLiteral("orbvane/vpn"), messenger.appEnd());
    auto task = app->invokeMethod(QStringLiteral("ping"));
    app.reset();
    app.emplace(QStringLiteral("orbvane/elsewhere"), messenger.appEnd());

    // Only the "orbvane/vpn" handler answers true, so the reply itself proves where the call went.
    EXPECT_TRUE(runTask(std::move(task)).toBool());
    EXPECT_EQ(seen, QStringList{QStringLiteral("ping")});
}

TEST(MethodChannel, CallInFlightWhenTheMessengerGoesIsMissingPlugin)
{
    // Held by pointer so the test can destroy it while the call is still waiting. The replacement
    // channel below uses the other messenger, which stays alive.
    auto messenger = std::make_unique<InProcessMessenger>();
    InProcessMessenger other;
    bool handled = false;
    MethodChannel runner(QStringLiteral("orbvane/vpn"), messenger->platformEnd());
    runner.setMethodCallHandler([&](MethodCall) -> QCoro::Task<QVariant> {
        handled = true;
        co_return QVariant();
    });
    std::optional<MethodChannel> app;
    app.emplace(QStringLiteral("orbvane/vpn"), messenger->appEnd());
    auto task = app->invokeMethod(QStringLiteral("ping"));
    app.reset();
    app.emplace(QStringLiteral("orbvane/elsewhere"), other.appEnd());
    // Goes before the task is driven, so the call is never delivered. The runner channel outlives
    // its messenger here, and its destructor has to cope with that too.
    messenger.reset();

    try {
        runTask(std::move(task));
        FAIL() << "expected MissingPluginException";
    } catch (const MissingPluginException& e) {
        // The error names the channel the call was made on, not the one now standing in its place.
        EXPECT_EQ(e.channel(), QStringLiteral("orbvane/vpn"));
        EXPECT_EQ(e.method(), QStringLiteral("ping"));
    }
    EXPECT_FALSE(handled);
}

// --- codec kinds ------------------------------------------------------------

TEST(CodecValue, AcceptsTheStandardKindsNested)
{
    // One value of each kind, with a list holding a map to cover nesting. Some change type on the
    // way: the int 7 comes out as a 64-bit integer and the QStringList as a plain QVariantList,
    // while the null stays an invalid QVariant.
    const QVariantMap value{{"b", true},
                            {"i", 7},
                            {"d", 1.5},
                            {"s", QStringLiteral("text")},
                            {"n", QVariant()},
                            {"l", QVariantList{1, QStringLiteral("x"), QVariantMap{{"k", false}}}},
                            {"sl", QStringList{"a", "b"}}};
    const auto out = toCodecValue(value).toMap();
    EXPECT_EQ(out.value("i").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(out.value("sl").metaType().id(), QMetaType::QVariantList);
    EXPECT_FALSE(out.value("n").isValid());
}

TEST(CodecValue, RefusesOtherKindsAtTheCallWithThePlace)
{
    Link link;
    bool handled = false;
    link.runner.setMethodCallHandler([&](MethodCall) -> QCoro::Task<QVariant> {
        handled = true;
        co_return QVariant();
    });
    // The date sits one level deeper than in the reply test, inside a list, so the path has to
    // carry an index as well: "value.when[0]".
    const QVariantMap bad{{"when", QVariantList{QDateTime::currentDateTime()}}};
    try {
        (void)link.app.invokeMethod(QStringLiteral("x"), bad);
        // The task is never run, so the exception has to come out of invokeMethod itself. A bad
        // argument is the caller's own mistake and shows up at the call, unlike a bad reply, which
        // arrives as a PlatformException.
        FAIL() << "expected CodecValueError at the call";
    } catch (const CodecValueError& e) {
        EXPECT_NE(std::string(e.what()).find("value.when[0]"), std::string::npos) << e.what();
    }
    // 2^64 - 1 does not fit the signed 64-bit form in which integers travel; it is refused and not
    // wrapped round to -1.
    EXPECT_THROW(toCodecValue(QVariant::fromValue<quint64>(~0ULL)), CodecValueError);
    EXPECT_FALSE(handled);
}

// --- event channels ---------------------------------------------------------

TEST(EventChannel, ListenReceivesEventsUntilCancel)
{
    InProcessMessenger messenger;
    EventChannel producer(QStringLiteral("orbvane/vpn_status"), messenger.platformEnd());
    EventChannel consumer(QStringLiteral("orbvane/vpn_status"), messenger.appEnd());
    EventSink sink;
    int cancels = 0;
    // The sink is copied out and kept past the cancel, so that the test can go on sending on a
    // stream that has ended.
    producer.setStreamHandler({[&](const QVariant&, EventSink s) { sink = s; }, [&](const QVariant&) { ++cancels; }});

    QStringList seen;
    runTask(consumer.listen([&](const QVariant& e) { seen << e.toString(); }));
    // Once the listen task is done the producer's handler has run, so the sink must be usable; the
    // test stops here if it is not.
    ASSERT_TRUE(sink);
    sink.success(QStringLiteral("connecting"));
    sink.success(QStringLiteral("connected"));
    // Events arrive through the event loop, so this keeps processing it until both are in or two
    // seconds have passed.
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, 2000);
    EXPECT_EQ(seen, (QStringList{"connecting", "connected"}));

    runTask(consumer.cancel());
    EXPECT_EQ(cancels, 1);
    sink.success(QStringLiteral("error"));
    // Gives a late event the chance to arrive. Without these turns of the loop the count would
    // still be 2 even if the event were on its way.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 2) << "events after cancel must be dropped";
}

TEST(EventChannel, ErrorsReachTheErrorCallback)
{
    InProcessMessenger messenger;
    EventChannel producer(QStringLiteral("s"), messenger.platformEnd());
    EventChannel consumer(QStringLiteral("s"), messenger.appEnd());
    EventSink sink;
    // The cancel callback is left empty; this test never cancels.
    producer.setStreamHandler({[&](const QVariant&, EventSink s) { sink = s; }, {}});
    QString code;
    runTask(consumer.listen([](const QVariant&) {}, [&](const PlatformException& e) { code = e.code(); }));
    // The error goes to the second callback given to listen; the first, for ordinary events,
    // ignores what it gets.
    sink.error(QStringLiteral("gone"), QStringLiteral("socket closed"));
    QTRY_COMPARE_WITH_TIMEOUT(code, QStringLiteral("gone"), 2000);
}

TEST(EventChannel, ListenWithoutProducerIsMissingPlugin)
{
    InProcessMessenger messenger;
    EventChannel consumer(QStringLiteral("nobody"), messenger.appEnd());
    // The failure is reported through the listen task, so a consumer learns that nobody serves the
    // name instead of waiting for events that cannot come.
    EXPECT_THROW(runTask(consumer.listen([](const QVariant&) {})), MissingPluginException);
}

TEST(EventChannel, ListenAgainEndsTheEarlierStreamFirst)
{
    InProcessMessenger messenger;
    EventChannel producer(QStringLiteral("s"), messenger.platformEnd());
    EventChannel consumer(QStringLiteral("s"), messenger.appEnd());
    QStringList steps;
    EventSink first;
    producer.setStreamHandler({[&](const QVariant&, EventSink s) {
                                   steps << QStringLiteral("listen");
                                   // Keeps only the first stream's sink. The second listen must
                                   // not overwrite it, since the stale one is what gets tried
                                   // below.
                                   if (!first)
                                       first = s;
                               },
                               [&](const QVariant&) { steps << QStringLiteral("cancel"); }});
    QStringList seen;
    // A cancel with no stream open has nothing to end.
    runTask(consumer.cancel());
    runTask(consumer.listen([&](const QVariant& e) { seen << e.toString(); }));
    runTask(consumer.listen([&](const QVariant& e) { seen << e.toString(); }));
    // The cancel in the middle comes from the second listen, which closes the open stream before
    // it opens its own. The cancel made before the first listen left no step.
    EXPECT_EQ(steps, (QStringList{"listen", "cancel", "listen"}));

    // Producer and consumer are both still open under the same name, so only the end of its own
    // stream can silence this sink.
    first.success(QStringLiteral("stale"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.isEmpty()) << "the earlier stream's sink must be quiet";

    runTask(consumer.cancel());
    runTask(consumer.cancel());
    // Two cancels add one step: the first ends the second stream, and the other finds nothing
    // open.
    EXPECT_EQ(steps, (QStringList{"listen", "cancel", "listen", "cancel"}));
}

// The stream handler goes with its channel object: a listen or cancel that
// arrives afterwards must not reach it.
TEST(EventChannel, ProducerGoneAnswersMissingPluginWithoutRunningItsHandler)
{
    // listenFirst opens a stream beforehand, which makes the tested request a cancel and not a
    // listen. inFlight destroys the producer after the request is made instead of before it.
    struct Case {
        const char* name;
        bool listenFirst;
        bool inFlight;
    };
    const Case cases[] = {
        {"listen after the producer went", false, false},
        {"listen in flight as the producer goes", false, true},
        {"cancel in flight as the producer goes", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InProcessMessenger messenger;
        EventChannel consumer(QStringLiteral("s"), messenger.appEnd());
        int listens = 0;
        int cancels = 0;
        auto producer = std::make_unique<EventChannel>(QStringLiteral("s"), messenger.platformEnd());
        producer->setStreamHandler(
            {[&](const QVariant&, EventSink) { ++listens; }, [&](const QVariant&) { ++cancels; }});
        if (c.listenFirst)
            runTask(consumer.listen([](const QVariant&) {}));
        // A baseline, because the cancel case has already listened once: the count is 1 there and
        // 0 in the others, and must not grow from here.
        const int listensBefore = listens;
        if (!c.inFlight)
            producer.reset();
        auto task = c.listenFirst ? consumer.cancel() : consumer.listen([](const QVariant&) {});
        // Destroys the producer between sending the request and delivering it. In the case that is
        // not in flight it is already gone and this does nothing.
        producer.reset();
        // The requester gets an answer in each case; it is not left waiting on a producer that no
        // longer exists.
        EXPECT_THROW(runTask(std::move(task)), MissingPluginException);
        EXPECT_EQ(listens, listensBefore);
        EXPECT_EQ(cancels, 0);
    }
}

TEST(EventChannel, ListenInFlightKeepsItsChannelWhenTheConsumerObjectGoes)
{
    InProcessMessenger messenger;
    EventChannel producer(QStringLiteral("orbvane/vpn_status"), messenger.platformEnd());
    int listens = 0;
    producer.setStreamHandler({[&](const QVariant&, EventSink) { ++listens; }, {}});
    std::optional<EventChannel> consumer;
    consumer.emplace(QStringLiteral("orbvane/vpn_status"), messenger.appEnd());
    auto task = consumer->listen([](const QVariant&) {});
    consumer.reset();
    // As with method calls, the new consumer takes the old one's storage, so a listen tied to the
    // object would go out under the wrong name and find no producer.
    consumer.emplace(QStringLiteral("orbvane/elsewhere"), messenger.appEnd());

    EXPECT_NO_THROW(runTask(std::move(task)));
    // The producer's handler ran once, so the listen reached the channel it was made on although
    // its consumer was gone.
    EXPECT_EQ(listens, 1);
}
