#pragma once

#include "channel/event_channel.h"
#include "channel/event_sink.h"

#include <QObject>

namespace orbvane {

// Serves "orbvane/vpn_status": each status word of the helper daemon (and
// "disconnected" when its connection ends) reaches the app as one text
// event. Nothing is sent when the app starts listening; it asks
// "getStatus" for the current word.
class VpnStatusStreamHandler : public QObject {
    Q_OBJECT
public:
    explicit VpnStatusStreamHandler(QObject* parent = nullptr);

    // The handler shape the event channel takes; it calls back into this
    // object, which must outlive the channel's use of it.
    EventChannel::StreamHandler streamHandler();

    // A later listen replaces the earlier sink.
    void onListen(const QVariant& arguments, EventSink sink);
    void onCancel(const QVariant& arguments);

    // Safe from any thread: the word is delivered on this object's (the
    // main) thread, after the current call returns. Words emitted while
    // nobody listens are lost.
    void emitStatus(const QString& status);

private:
    EventSink _sink;
};

} // namespace orbvane
