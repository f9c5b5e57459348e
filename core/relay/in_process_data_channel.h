#pragma once

#include "core/relay/data_channel.h"

#include <QPointer>
#include <QTimer>

#include <deque>
#include <memory>
#include <utility>

namespace orbvane {

// One end of a data channel inside this process, moving bytes to its other
// end at a set rate (0: as fast as the event loop turns). It stands in for
// a WebRTC data channel in tests, benchmarks and the devtool.
class InProcessDataChannel : public DataChannel {
    Q_OBJECT
public:
    using Pair = std::pair<std::unique_ptr<InProcessDataChannel>, std::unique_ptr<InProcessDataChannel>>;
    static Pair create(qint64 bytesPerSecond = 0);

    void sendBinary(const QByteArray& message) override;
    qint64 bufferedAmount() const override { return _buffered; }
    void setBufferedAmountLowThreshold(qint64 bytes) override { _lowThreshold = bytes; }
    bool isOpen() const override { return _open; }
    void close() override;
    // Delivers a text message to the other end, as a WebRTC peer may.
    void sendText(const QString& message);

    static constexpr int kTickMs = 5;

private:
    explicit InProcessDataChannel(qint64 bytesPerSecond);
    void tick();
    void markClosed();

    qint64 _rate;
    QPointer<InProcessDataChannel> _peer;
    std::deque<QByteArray> _outgoing;
    qint64 _buffered = 0;
    qint64 _lowThreshold = 0;
    qint64 _credit = 0;
    bool _open = true;
    QTimer _timer;
};

} // namespace orbvane
