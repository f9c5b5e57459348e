/*
 * Joins two ends through guarded pointers and moves whole binary messages between them from a
 * timer. sendBinary queues and starts the timer, tick spends byte credit to emit on the peer, and
 * close on either end shuts both and drops what is still queued. Text skips the queue and the
 * rate, so it can overtake binary messages.
 */
#include "core/relay/in_process_data_channel.h"

#include "core/util/app_error.h"

namespace orbvane {

InProcessDataChannel::Pair InProcessDataChannel::create(qint64 bytesPerSecond)
{
    Pair pair{std::unique_ptr<InProcessDataChannel>(new InProcessDataChannel(bytesPerSecond)),
              std::unique_ptr<InProcessDataChannel>(new InProcessDataChannel(bytesPerSecond))};
    pair.first->_peer = pair.second.get();
    pair.second->_peer = pair.first.get();
    return pair;
}

InProcessDataChannel::InProcessDataChannel(qint64 bytesPerSecond) : _rate(bytesPerSecond)
{
    _timer.setInterval(_rate > 0 ? kTickMs : 0);
    connect(&_timer, &QTimer::timeout, this, &InProcessDataChannel::tick);
}

void InProcessDataChannel::sendBinary(const QByteArray& message)
{
    if (!_open)
        throw AppError(QStringLiteral("канал закрыт"));
    _outgoing.push_back(message);
    _buffered += message.size();
    if (!_timer.isActive())
        _timer.start();
}

void InProcessDataChannel::sendText(const QString& message)
{
    if (_open && _peer)
        emit _peer->textReceived(message);
}

void InProcessDataChannel::tick()
{
    const qint64 before = _buffered;
    // At 1000000 bytes per second each tick adds 5000, so a 12000-byte message leaves on the third
    // tick; unspent credit is dropped once the queue is empty.
    _credit += _rate > 0 ? _rate * kTickMs / 1000 : std::numeric_limits<qint32>::max();
    while (!_outgoing.empty() && _open && _credit >= _outgoing.front().size()) {
        const QByteArray message = std::move(_outgoing.front());
        _outgoing.pop_front();
        _credit -= message.size();
        _buffered -= message.size();
        if (_peer)
            emit _peer->binaryReceived(message);
    }
    if (_outgoing.empty()) {
        _timer.stop();
        _credit = 0;
    }
    // Fires only when this tick crossed the threshold from above, not while the amount stays low.
    if (before > _lowThreshold && _buffered <= _lowThreshold)
        emit bufferedAmountLow();
}

void InProcessDataChannel::close()
{
    if (!_open)
        return;
    markClosed();
    if (_peer)
        _peer->markClosed();
}

void InProcessDataChannel::markClosed()
{
    if (!_open)
        return;
    // The state is cleared before closed() goes out, so a slot that calls close() again returns at
    // once.
    _open = false;
    _outgoing.clear();
    _buffered = 0;
    _timer.stop();
    emit closed();
}

} // namespace orbvane
