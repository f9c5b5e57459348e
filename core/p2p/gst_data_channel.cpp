/*
 * Wraps a WebRTC data channel of GStreamer as a Qt object. GLib callbacks may come from any
 * thread, so they hand reports to a shared Listener, which queues them to the wrapper's event
 * loop. listen() connects the callbacks first and the wrapper adopts the listener later; reports
 * from the time between are held and then delivered in order. The destructor detaches the listener
 * before it gives up the channel.
 */
#include "core/p2p/gst_data_channel.h"

#include "core/util/app_error.h"

// webrtcbin's library is marked unstable; its 1.22 interface is what this
// code is written against.
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <QMetaObject>

#include <functional>
#include <mutex>
#include <vector>

namespace orbvane {

// The link between GLib's threads and the wrapper. The mutex guards target, detached and held;
// handlers is filled by listen() and emptied by detach() without it.
struct GstDataChannel::Listener {
    using Report = std::function<void(GstDataChannel&)>;

    // Takes no reference on the channel, so whoever calls listen() must keep it alive until a
    // wrapper adopts the listener.
    explicit Listener(GstWebRTCDataChannel* watched) : channel(watched) {}

    // From any thread: delivered on the adopter's loop, or held until one
    // adopts the listener.
    void report(Report what)
    {
        const std::lock_guard lock(mutex);
        if (detached)
            return;
        if (!target) {
            held.push_back(std::move(what));
            return;
        }
        // Posted with the lock held, so the target cannot pass detach() in its destructor
        // meanwhile. Qt discards calls still queued for an object that is destroyed.
        QMetaObject::invokeMethod(
            target, [target = target, what = std::move(what)] { what(*target); }, Qt::QueuedConnection);
    }

    void adopt(GstDataChannel* adopter)
    {
        // Held across the whole hand-over: a report arriving now waits and is queued behind the
        // older ones.
        const std::lock_guard lock(mutex);
        target = adopter;
        for (Report& what : held)
            QMetaObject::invokeMethod(
                target, [target = target, what = std::move(what)] { what(*target); }, Qt::QueuedConnection);
        held.clear();
    }

    void detach()
    {
        {
            const std::lock_guard lock(mutex);
            detached = true;
            target = nullptr;
            held.clear();
        }
        // Runs after the lock is released, so GLib is not called with the mutex held. A callback
        // already under way finds detached set and drops its report.
        for (const gulong id : handlers)
            g_signal_handler_disconnect(channel, id);
        handlers.clear();
    }

    std::mutex mutex;
    GstWebRTCDataChannel* channel;
    GstDataChannel* target = nullptr;
    bool detached = false;
    std::vector<Report> held;
    std::vector<gulong> handlers;
};

namespace {

using ListenerRef = std::shared_ptr<GstDataChannel::Listener>;

GstDataChannel::Listener& listenerOf(gpointer data)
{
    return **static_cast<ListenerRef*>(data);
}

// GLib calls this when a connection's closure is finalized, freeing the shared pointer that
// connectTo allocated for it.
void releaseListener(gpointer data, GClosure*)
{
    delete static_cast<ListenerRef*>(data);
}

void onOpen(GstWebRTCDataChannel*, gpointer data)
{
    listenerOf(data).report([](GstDataChannel& channel) { emit channel.opened(); });
}

// Goes through close() instead of emitting, so an error followed by a close still gives a single
// closed().
void onClose(GstWebRTCDataChannel*, gpointer data)
{
    listenerOf(data).report([](GstDataChannel& channel) { channel.close(); });
}

void onError(GstWebRTCDataChannel*, GError*, gpointer data)
{
    listenerOf(data).report([](GstDataChannel& channel) { channel.close(); });
}

void onMessageData(GstWebRTCDataChannel*, GBytes* bytes, gpointer data)
{
    gsize size = 0;
    const auto* raw = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
    // Copies the bytes, because the report runs later on the loop, when GLib may have released the
    // buffer. Null bytes give an empty message.
    QByteArray message(raw, static_cast<qsizetype>(size));
    listenerOf(data).report(
        [message = std::move(message)](GstDataChannel& channel) { emit channel.binaryReceived(message); });
}

void onMessageString(GstWebRTCDataChannel*, const gchar* text, gpointer data)
{
    QString message = QString::fromUtf8(text);
    listenerOf(data).report(
        [message = std::move(message)](GstDataChannel& channel) { emit channel.textReceived(message); });
}

void onBufferedAmountLow(GstWebRTCDataChannel*, gpointer data)
{
    listenerOf(data).report([](GstDataChannel& channel) { emit channel.bufferedAmountLow(); });
}

// Each connection owns a separate reference, so the listener outlives any callback still using it.
template <typename Callback>
void connectTo(const ListenerRef& listener, const char* name, Callback callback)
{
    listener->handlers.push_back(g_signal_connect_data(listener->channel, name, G_CALLBACK(callback),
                                                       new ListenerRef(listener), releaseListener, GConnectFlags(0)));
}

} // namespace

std::shared_ptr<GstDataChannel::Listener> GstDataChannel::listen(GstWebRTCDataChannel* channel)
{
    auto listener = std::make_shared<Listener>(channel);
    connectTo(listener, "on-open", onOpen);
    connectTo(listener, "on-close", onClose);
    connectTo(listener, "on-error", onError);
    connectTo(listener, "on-message-data", onMessageData);
    connectTo(listener, "on-message-string", onMessageString);
    connectTo(listener, "on-buffered-amount-low", onBufferedAmountLow);
    return listener;
}

// _channel is read from _listener because the parameter has been moved from; _listener must
// therefore be declared before it.
GstDataChannel::GstDataChannel(std::shared_ptr<Listener> listener, QObject* parent)
    : DataChannel(parent), _listener(std::move(listener)), _channel(_listener->channel)
{
    gst_object_ref(_channel);
    // Held reports arrive through the event loop, so a creator on this thread can still connect to
    // the signals before they fire.
    _listener->adopt(this);
}

GstDataChannel::~GstDataChannel()
{
    // Must precede the unref, since disconnecting the handlers still uses the channel.
    _listener->detach();
    gst_object_unref(_channel);
}

void GstDataChannel::sendBinary(const QByteArray& message)
{
    GBytes* bytes = g_bytes_new(message.constData(), static_cast<gsize>(message.size()));
    GError* error = nullptr;
    const bool sent = gst_webrtc_data_channel_send_data_full(_channel, bytes, &error);
    g_bytes_unref(bytes);
    if (!sent) {
        // The text is copied out before the error is freed; the library may also fail without
        // setting an error, hence the fallback.
        const QString why = error ? QString::fromUtf8(error->message) : QStringLiteral("канал не принял сообщение");
        g_clear_error(&error);
        throw AppError(why);
    }
}

qint64 GstDataChannel::bufferedAmount() const
{
    // g_object_get writes through an untyped pointer, so the variable must have the property's
    // exact 64-bit type.
    guint64 amount = 0;
    g_object_get(_channel, "buffered-amount", &amount, nullptr);
    return static_cast<qint64>(amount);
}

void GstDataChannel::setBufferedAmountLowThreshold(qint64 bytes)
{
    // The cast matters: variadic arguments are not converted to the property's type.
    g_object_set(_channel, "buffered-amount-low-threshold", static_cast<guint64>(bytes), nullptr);
}

bool GstDataChannel::isOpen() const
{
    // After close() the library may not have reached its closed state yet, so the own flag decides
    // first.
    if (_closed)
        return false;
    GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
    g_object_get(_channel, "ready-state", &state, nullptr);
    return state == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN;
}

void GstDataChannel::close()
{
    if (_closed)
        return;
    // Set before the library call and the signal, so a slot that calls close() again, or a later
    // on-close report, returns at once.
    _closed = true;
    gst_webrtc_data_channel_close(_channel);
    emit closed();
}

} // namespace orbvane
