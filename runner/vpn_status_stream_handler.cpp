#include "runner/vpn_status_stream_handler.h"

namespace orbvane {

VpnStatusStreamHandler::VpnStatusStreamHandler(QObject* parent) : QObject(parent) {}

EventChannel::StreamHandler VpnStatusStreamHandler::streamHandler()
{
    return {
        .onListen = [this](const QVariant& arguments, EventSink sink) { onListen(arguments, std::move(sink)); },
        .onCancel = [this](const QVariant& arguments) { onCancel(arguments); },
    };
}

void VpnStatusStreamHandler::onListen(const QVariant&, EventSink sink)
{
    _sink = std::move(sink);
}

void VpnStatusStreamHandler::onCancel(const QVariant&)
{
    _sink = EventSink();
}

void VpnStatusStreamHandler::emitStatus(const QString& status)
{
    // Queued even on the main thread; a word still queued when this object
    // goes is dropped with it.
    QMetaObject::invokeMethod(
        this,
        [this, status] {
            if (_sink)
                _sink.success(status);
        },
        Qt::QueuedConnection);
}

} // namespace orbvane
