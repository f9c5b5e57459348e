#pragma once

#include "core/relay/data_channel.h"

#include <memory>

struct _GstWebRTCDataChannel;

namespace orbvane {

// A DataChannel over webrtcbin's GstWebRTCDataChannel. webrtcbin reports
// from its own threads; every report is handed to the Qt loop through the
// channel's listener, which starts listening at once (even on a GStreamer
// thread, before this object exists) and holds the reports until the
// channel object adopts it, so nothing the peer sends early is lost.
class GstDataChannel : public DataChannel {
    Q_OBJECT
public:
    struct Listener;

    // Starts listening to `channel`; callable from any thread.
    static std::shared_ptr<Listener> listen(_GstWebRTCDataChannel* channel);

    explicit GstDataChannel(std::shared_ptr<Listener> listener, QObject* parent = nullptr);
    ~GstDataChannel() override;

    void sendBinary(const QByteArray& message) override;
    qint64 bufferedAmount() const override;
    void setBufferedAmountLowThreshold(qint64 bytes) override;
    bool isOpen() const override;
    void close() override;

signals:
    void opened();

private:
    std::shared_ptr<Listener> _listener;
    _GstWebRTCDataChannel* _channel;
    bool _closed = false;
};

} // namespace orbvane
