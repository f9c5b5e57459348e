// The WebRTC data channel alone: two sessions in this process on loopback
// host candidates, their signals passed in memory, one side sending SIZE_MB
// (200 unless told) as messages of 16, 64 and 240 KiB through the link's
// backpressure. MB/s per message size: the ceiling of the P2P bridge, with
// no HTTP, bridge frames or second process in the way.
// Usage: orbvane-bench-p2p-channel [SIZE_MB]
#include "core/p2p/web_rtc_session.h"
#include "core/util/wait_for_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

using namespace orbvane;

namespace {

WebRtcSession::SignalSender deliverTo(WebRtcSession*& to)
{
    return [&to](const QVariantMap& signal) {
        QTimer::singleShot(0, to, [&to, signal] {
            const QString kind = signal.value("kind").toString();
            if (kind == "offer")
                to->acceptOffer(signal);
            else if (kind == "answer")
                to->acceptAnswer(signal);
            else if (kind == "ice")
                to->addIce(signal);
        });
        return true;
    };
}

QCoro::Task<void> sendAll(WebRtcPeerLink& link, qint64 total, qsizetype messageBytes)
{
    const QByteArray message(messageBytes, 'x');
    for (qint64 sent = 0; sent < total && !link.isClosed(); sent += message.size()) {
        link.send(message);
        auto room = link.waitForRoom();
        co_await room;
    }
}

// MB/s for `total` bytes in messages of `messageBytes`, or a negative
// number when the link did not come up or broke.
double measure(qint64 total, qsizetype messageBytes)
{
    const WebRtcSession::Options options{.localAddresses = {"127.0.0.1"}};
    WebRtcSession* toA = nullptr;
    WebRtcSession* toB = nullptr;
    WebRtcSession a("b", {}, deliverTo(toB), options);
    WebRtcSession b("a", {}, deliverTo(toA), options);
    toA = &a;
    toB = &b;
    waitForTask(a.start());
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if ((a.localLink() && b.remoteLink()) || a.isClosed() || b.isClosed())
            loop.quit();
    });
    poll.start(10);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    giveUp.start(30000);
    loop.exec();
    giveUp.stop();
    poll.stop();
    if (!a.localLink() || !b.remoteLink())
        return -1;

    qint64 received = 0;
    QObject::connect(b.remoteLink(), &WebRtcPeerLink::received, &loop, [&](const QByteArray& message) {
        received += message.size();
        if (received >= total)
            loop.quit();
    });
    QObject::connect(b.remoteLink(), &WebRtcPeerLink::ended, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    auto sending = sendAll(*a.localLink(), total, messageBytes);
    loop.exec();
    const auto seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    return received >= total ? static_cast<double>(total) / 1e6 / seconds : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 sizeMb = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    for (const qsizetype kib : {16, 64, 240}) {
        const double rate = measure(sizeMb * 1024 * 1024, kib * 1024);
        if (rate < 0)
            std::printf("channel %3lld KiB messages: failed\n", static_cast<long long>(kib));
        else
            std::printf("channel %3lld KiB messages: %7.1f MB/s\n", static_cast<long long>(kib), rate);
        std::fflush(stdout);
    }
    return 0;
}
