/*
 * Queues outgoing messages and passes them to the data channel as its buffer empties: send and the
 * channel's low-buffer signal both run drain. Closing happens once, drops what is queued and emits
 * drained, so a sender suspended in waitForRoom wakes and sees the closed flag.
 */
#include "core/relay/web_rtc_peer_link.h"

#include "core/util/async_gate.h"
#include "core/util/log_categories.h"

namespace orbvane {

WebRtcPeerLink::WebRtcPeerLink(DataChannel& channel, QObject* parent) : QObject(parent), _channel(&channel)
{
    channel.setBufferedAmountLowThreshold(kLowWaterBytes);
    connect(&channel, &DataChannel::binaryReceived, this, [this](const QByteArray& message) {
        if (!_closed)
            emit received(message);
    });
    connect(&channel, &DataChannel::bufferedAmountLow, this, [this] {
        drain();
        emit drained();
    });
    connect(&channel, &DataChannel::closed, this, &WebRtcPeerLink::close);
}

WebRtcPeerLink::~WebRtcPeerLink()
{
    if (_channel)
        _channel->disconnect(this);
}

void WebRtcPeerLink::send(const QByteArray& bytes)
{
    if (_closed)
        return;
    _queued += bytes.size();
    // The new block counts before it is queued: with 16777000 bytes waiting, 216 more fit and 217
    // close the link.
    if (_queued > kMaxQueuedBytes) {
        qCDebug(lcRelay).noquote() << "[p2p] очередь отправки переполнена — рву канал";
        close();
        return;
    }
    _queue.push_back(bytes);
    drain();
}

void WebRtcPeerLink::drain()
{
    // The buffer is checked before each block, not after, so a 65536-byte block sent at exactly
    // 1048576 buffered can bring it to 1114112.
    while (!_closed && !_queue.empty() && _channel && _channel->bufferedAmount() <= kChannelBufferBytes) {
        // The block leaves the queue and the count first, so a drain entered during sendBinary
        // would go on with the next block.
        const QByteArray block = std::move(_queue.front());
        _queue.pop_front();
        _queued -= block.size();
        try {
            _channel->sendBinary(block);
        } catch (const std::exception& error) {
            qCDebug(lcRelay).noquote() << "[p2p] отправка не удалась: " << error.what();
            close();
            return;
        }
    }
}

void WebRtcPeerLink::close()
{
    if (_closed)
        return;
    // Set before the signals and the channel's close, so a nested call to close returns at once.
    _closed = true;
    _queue.clear();
    _queued = 0;
    emit ended();
    emit drained();
    if (_channel && _channel->isOpen())
        _channel->close();
}

QCoro::Task<void> WebRtcPeerLink::waitForRoom()
{
    // Tested first on each pass, because the link may be destroyed while this coroutine is
    // suspended.
    QPointer<WebRtcPeerLink> self(this);
    while (self && !_closed && _queued > kSourcePauseBytes) {
        // A one-shot gate, not an awaited signal: the awaiter resumes through
        // a queued call per emission, and a channel that reports its low
        // buffer twice in a row would resume a waiter that is gone.
        AsyncGate room;
        AsyncGate* gate = &room;
        // The gate is the connection's context, so the connection ends with it on each pass.
        connect(this, &WebRtcPeerLink::drained, gate, [gate] { gate->open(); });
        auto opened = room.wait();
        co_await opened;
    }
}

} // namespace orbvane
