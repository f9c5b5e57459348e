#pragma once

#include "core/relay/data_channel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <deque>

namespace orbvane {

// A flow-controlled link of binary messages over one data channel: at most
// about 1 MiB sits in the channel's own buffer, the rest waits here, and a
// queue above 16 MiB closes the link rather than fill memory.
class WebRtcPeerLink : public QObject {
    Q_OBJECT
public:
    explicit WebRtcPeerLink(DataChannel& channel, QObject* parent = nullptr);
    ~WebRtcPeerLink() override;

    void send(const QByteArray& bytes);
    void close();
    bool isClosed() const { return _closed; }
    qint64 queuedBytes() const { return _queued; }
    // Returns once the queue holds at most kSourcePauseBytes (or the link
    // closed), so a sender reading from a large source pauses it instead of
    // running into the close limit.
    QCoro::Task<void> waitForRoom();

    static constexpr qint64 kLowWaterBytes = 524288;
    static constexpr qint64 kChannelBufferBytes = 1048576;
    static constexpr qint64 kMaxQueuedBytes = 16777216;
    static constexpr qint64 kSourcePauseBytes = 4 * 1024 * 1024;

signals:
    void received(const QByteArray& message);
    // The link closed; nothing more arrives.
    void ended();
    void drained();

private:
    void drain();

    QPointer<DataChannel> _channel;
    std::deque<QByteArray> _queue;
    qint64 _queued = 0;
    bool _closed = false;
};

} // namespace orbvane
