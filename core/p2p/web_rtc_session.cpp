/*
 * Runs one WebRTC session with a peer on a webrtcbin element inside a pipeline of its own. The
 * element is created on first use; descriptions are made and set through promises that coroutines
 * await, and each side opens its own data channel besides taking the peer's. webrtcbin answers on
 * its own threads, so its events go through a shared report object that queues them to the Qt
 * loop, where the session's members are touched. Closing happens once and is final: later use
 * throws or does nothing, and the pipeline is stopped a little later.
 */
#include "core/p2p/web_rtc_session.h"

#include "core/p2p/gst_data_channel.h"
#include "core/p2p/ice_server_uris.h"
#include "core/util/app_error.h"
#include "core/util/log_categories.h"

// webrtcbin's library is marked unstable; its 1.22 interface is what this
// code is written against.
#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QCoroFuture>
#include <QFuture>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <mutex>

namespace orbvane {

namespace {

using StructureRef = std::shared_ptr<GstStructure>;

// A promise's outcome: whether webrtcbin answered (some answers carry no
// structure) and a copy of the structure.
struct PromiseReply {
    bool replied = false;
    StructureRef structure;
};

// A GstPromise whose reply (a copy, or none) arrives as a QFuture on the Qt
// side, whichever thread webrtcbin answers on.
struct PromiseBox {
    // When webrtcbin drops the promise unanswered, the box dies with it and this gives the waiter
    // an empty reply; without it the future would end with no result to read. After a normal reply
    // `done` makes the second call a no-op.
    ~PromiseBox() { complete({}); }
    void complete(PromiseReply reply)
    {
        const std::lock_guard lock(mutex);
        if (done)
            return;
        done = true;
        promise.addResult(std::move(reply));
        promise.finish();
    }

    std::mutex mutex;
    bool done = false;
    QPromise<PromiseReply> promise;
};

void onPromiseChanged(GstPromise* promise, gpointer data)
{
    PromiseReply reply;
    // The promise has already left the pending state when this callback runs, so the wait returns
    // at once with the outcome. The reply belongs to the promise, hence the copy.
    reply.replied = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED;
    if (reply.replied)
        if (const GstStructure* structure = gst_promise_get_reply(promise))
            reply.structure = StructureRef(gst_structure_copy(structure), gst_structure_free);
    static_cast<PromiseBox*>(data)->complete(std::move(reply));
}

void releasePromiseBox(gpointer data)
{
    delete static_cast<PromiseBox*>(data);
}

// The box belongs to the GstPromise, which frees it through releasePromiseBox. The caller owns the
// returned promise reference and gives it up after handing the promise to webrtcbin; the future
// stays valid without the box.
std::pair<GstPromise*, QFuture<PromiseReply>> makePromise()
{
    auto* box = new PromiseBox;
    box->promise.start();
    QFuture<PromiseReply> future = box->promise.future();
    return {gst_promise_new_with_change_func(onPromiseChanged, box, releasePromiseBox), future};
}

// The failure webrtcbin put in a promise's reply, empty when there is none.
QString replyError(const PromiseReply& reply)
{
    if (!reply.replied)
        return QStringLiteral("WebRTC не ответил");
    if (!reply.structure || !gst_structure_has_field(reply.structure.get(), "error"))
        return {};
    GError* error = nullptr;
    gst_structure_get(reply.structure.get(), "error", G_TYPE_ERROR, &error, nullptr);
    const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("ошибка WebRTC");
    g_clear_error(&error);
    return text;
}

// A bridge frame is a 64 KiB body chunk and 5 bytes of head, above the
// 65,536-byte message limit that applies when a description names none (and
// webrtcbin names none): each data section announces what this side takes.
void announceMaxMessageSize(GstSDPMessage* sdp)
{
    for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
        auto* media = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(sdp, i));
        if (gst_sdp_media_get_attribute_val(media, "sctp-port") &&
            !gst_sdp_media_get_attribute_val(media, "max-message-size"))
            gst_sdp_media_add_attribute(media, "max-message-size",
                                        QByteArray::number(WebRtcSession::kMaxMessageBytes).constData());
    }
}

// libnice looks for a UPnP gateway by default: SSDP listeners and an HTTP
// server on every interface, whatever the ICE addresses, and a port the
// gateway forwards to this device, a candidate nobody configured. Candidates
// come from the configured addresses and the relay's servers alone.
void withoutUpnp(GstWebRTCICE* ice)
{
    // Looking the property up first lets an ICE object without "agent", or an agent without
    // "upnp", pass unchanged. g_object_get returns a new reference, which is released at the end.
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent"))
        return;
    GObject* agent = nullptr;
    g_object_get(ice, "agent", &agent, nullptr);
    if (!agent)
        return;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
        g_object_set(agent, "upnp", FALSE, nullptr);
    g_object_unref(agent);
}

void ensureGstreamer()
{
    GError* error = nullptr;
    // Initialising again after a success does nothing, so each new connection can call this. The
    // checking variant reports a failure instead of ending the process, and it becomes an
    // exception here.
    if (!gst_init_check(nullptr, nullptr, &error)) {
        const QString why = error ? QString::fromUtf8(error->message) : QString();
        g_clear_error(&error);
        throw AppError(QStringLiteral("GStreamer не запустился: ") + why);
    }
}

} // namespace

// Carries webrtcbin's reports from its threads to the session on the Qt
// loop; once the session let go, reports are dropped.
struct WebRtcSession::Reports {
    using Ref = std::shared_ptr<Reports>;
    using Report = std::function<void(WebRtcSession&)>;

    void report(Report what)
    {
        // The lock covers the posting as well as the test of `target`, so detach() cannot return
        // while a report is being posted to the session. Reports queued before the detach still
        // run if the session object lives, which is why the handlers look at _closed; if it is
        // destroyed first, Qt discards them.
        const std::lock_guard lock(mutex);
        if (target)
            QMetaObject::invokeMethod(
                target, [target = target, what = std::move(what)] { what(*target); }, Qt::QueuedConnection);
    }
    void detach()
    {
        const std::lock_guard lock(mutex);
        target = nullptr;
    }

    // Each callback registration owns a heap-allocated Ref, freed when the registration goes, so
    // the report object stays alive for webrtcbin's threads after the session itself is gone.
    static Reports& of(gpointer data) { return **static_cast<Ref*>(data); }
    static void release(gpointer data) { delete static_cast<Ref*>(data); }
    static void releaseClosure(gpointer data, GClosure*) { release(data); }

    static void onIceCandidate(GstElement*, guint mLineIndex, gchar* candidate, gpointer data)
    {
        QString text = QString::fromUtf8(candidate);
        const int index = static_cast<int>(mLineIndex);
        of(data).report(
            [index, text = std::move(text)](WebRtcSession& session) { session.onIceCandidate(index, text); });
    }
    static void onDataChannel(GstElement*, GstWebRTCDataChannel* channel, gpointer data)
    {
        // Listening starts here, on webrtcbin's thread, so messages the peer
        // sends before the Qt loop takes the channel are kept; `held` keeps
        // the channel alive until then.
        auto listener = GstDataChannel::listen(channel);
        std::shared_ptr<GstWebRTCDataChannel> held(GST_WEBRTC_DATA_CHANNEL(gst_object_ref(channel)),
                                                   [](GstWebRTCDataChannel* c) { gst_object_unref(c); });
        // One remote channel is taken per session. For a further one, or after closing, the
        // adopted object is destroyed at the end of this report.
        of(data).report([listener, held](WebRtcSession& session) {
            auto adopted = std::make_unique<GstDataChannel>(listener);
            if (!session._closed && !session._remoteChannel)
                session.adoptRemoteChannel(std::move(adopted));
        });
    }
    static void onConnectionState(GstElement* webrtc, GParamSpec*, gpointer data)
    {
        GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
        g_object_get(webrtc, "connection-state", &state, nullptr);
        of(data).report([state](WebRtcSession& session) { session.onConnectionState(state); });
    }
    static GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data)
    {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            of(data).report([](WebRtcSession& session) { session.close(); });
        return GST_BUS_DROP;
    }

    std::mutex mutex;
    WebRtcSession* target = nullptr;
};

WebRtcSession::WebRtcSession(QString peer, QVariantList iceServers, SignalSender sender, Options options,
                             QObject* parent)
    : QObject(parent), _peer(std::move(peer)), _iceServers(std::move(iceServers)), _sender(std::move(sender)),
      _options(std::move(options))
{
}

WebRtcSession::~WebRtcSession()
{
    // Needed when the session is destroyed while still open: it detaches the reports before the
    // object goes and hands the pipeline to its delayed stop.
    close();
}

GstElement* WebRtcSession::connection()
{
    if (_closed)
        throw AppError(QStringLiteral("сессия WebRTC закрыта"));
    if (_webrtc)
        return _webrtc;
    ensureGstreamer();
    GstElement* webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!webrtc)
        throw AppError(QStringLiteral("нет webrtcbin (пакет gstreamer1.0-plugins-bad)"));
    _pipeline = gst_pipeline_new(nullptr);
    // The bin takes over the element's floating reference, so _webrtc is a borrowed pointer that
    // is valid as long as _pipeline is; close() clears both.
    gst_bin_add(GST_BIN(_pipeline), webrtc);
    _webrtc = webrtc;
    _reports = std::make_shared<Reports>();
    _reports->target = this;

    g_object_set(webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    if (_options.relayOnly)
        g_object_set(webrtc, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY, nullptr);
    const IceServerUris uris = IceServerUris::fromIceServers(_iceServers);
    // The TURN URIs hold the relay's credentials: only their number is told.
    qCDebug(lcRelay).noquote() << "[p2p] " + _peer + ": STUN " +
                                      (uris.stunServer.isEmpty() ? QStringLiteral("нет") : uris.stunServer) +
                                      ", TURN-серверов: " + QString::number(uris.turnServers.size()) +
                                      (_options.localAddresses.isEmpty()
                                           ? QString()
                                           : ", адреса ICE: " + _options.localAddresses.join(", "));
    if (!uris.stunServer.isEmpty())
        g_object_set(webrtc, "stun-server", uris.stunServer.toUtf8().constData(), nullptr);
    for (const QString& turn : uris.turnServers) {
        gboolean added = FALSE;
        // `added` receives the signal's return value. A refused server is not treated as a
        // failure: the session goes on with the others.
        g_signal_emit_by_name(webrtc, "add-turn-server", turn.toUtf8().constData(), &added);
    }
    GstWebRTCICE* ice = nullptr;
    // g_object_get returns a reference, released below. With no local addresses given, ICE finds
    // the interfaces itself; naming some confines gathering to them.
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    withoutUpnp(ice);
    for (const QString& address : _options.localAddresses) {
        gboolean added = FALSE;
        g_signal_emit_by_name(ice, "add-local-ip-address", address.toUtf8().constData(), &added);
    }
    gst_object_unref(ice);

    const auto connectReports = [this](const char* name, GCallback callback) {
        g_signal_connect_data(_webrtc, name, callback, new Reports::Ref(_reports), Reports::releaseClosure,
                              GConnectFlags(0));
    };
    connectReports("on-ice-candidate", G_CALLBACK(Reports::onIceCandidate));
    connectReports("on-data-channel", G_CALLBACK(Reports::onDataChannel));
    connectReports("notify::connection-state", G_CALLBACK(Reports::onConnectionState));
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(_pipeline));
    gst_bus_set_sync_handler(bus, Reports::onBusMessage, new Reports::Ref(_reports), Reports::release);
    gst_object_unref(bus);

    if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // Closing first makes later calls fail as closed instead of handing out an element that
        // did not start.
        close();
        throw AppError(QStringLiteral("webrtcbin не запустился"));
    }
    return _webrtc;
}

void WebRtcSession::openOwnChannel()
{
    // With "negotiated" false the channel is announced in-band, which makes the peer's
    // "on-data-channel" fire; the peer does not have to create a matching one.
    GstStructure* settings = gst_structure_new("data-channel", "ordered", G_TYPE_BOOLEAN, TRUE, "negotiated",
                                               G_TYPE_BOOLEAN, FALSE, nullptr);
    GstWebRTCDataChannel* channel = nullptr;
    g_signal_emit_by_name(connection(), "create-data-channel", kChannelLabel.toUtf8().constData(), settings, &channel);
    gst_structure_free(settings);
    if (!channel)
        throw AppError(QStringLiteral("канал данных не создан"));
    _localChannel = std::make_unique<GstDataChannel>(GstDataChannel::listen(channel));
    gst_object_unref(channel);
    connect(_localChannel.get(), &GstDataChannel::opened, this, [this] {
        // The link is made when the channel opens, not when it is created, and a repeated or late
        // report changes nothing.
        if (_closed || _localLink)
            return;
        _localLink = std::make_unique<WebRtcPeerLink>(*_localChannel);
        closeWithLink(*_localLink);
        emit localLinkReady();
    });
}

void WebRtcSession::adoptRemoteChannel(std::unique_ptr<GstDataChannel> channel)
{
    _remoteChannel = std::move(channel);
    // The link refers to the channel, so the channel is stored first. The peer's channel counts as
    // ready on arrival, without waiting for `opened`.
    _remoteLink = std::make_unique<WebRtcPeerLink>(*_remoteChannel);
    closeWithLink(*_remoteLink);
    emit remoteLinkReady();
}

void WebRtcSession::closeWithLink(WebRtcPeerLink& link)
{
    // A channel closes when the peer ends its session (its server stopped,
    // its process ended) long before ICE would call the connection failed;
    // a session with a dead channel would keep a bridge with nobody behind
    // it, so it ends as a whole and a new one can be set up.
    connect(&link, &WebRtcPeerLink::ended, this, &WebRtcSession::close, Qt::QueuedConnection);
}

QCoro::Task<QString> WebRtcSession::createDescription(const char* action, const char* field)
{
    QPointer<WebRtcSession> self(this);
    auto [promise, future] = makePromise();
    g_signal_emit_by_name(connection(), action, nullptr, promise);
    gst_promise_unref(promise);
    const PromiseReply reply = co_await future;
    // The session can be closed or destroyed during the wait; `self` is tested first because
    // _closed may be read only while the object exists.
    if (!self || _closed)
        throw AppError(QStringLiteral("сессия WebRTC закрыта"));
    if (const QString error = replyError(reply); !error.isEmpty())
        throw AppError(error);
    GstWebRTCSessionDescription* description = nullptr;
    if (reply.structure)
        gst_structure_get(reply.structure.get(), field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    if (!description)
        throw AppError(QStringLiteral("WebRTC не дал описание сессии"));
    // The limit is added before the text is taken, so the same text goes into the local
    // description and to the peer.
    announceMaxMessageSize(description->sdp);
    gchar* text = gst_sdp_message_as_text(description->sdp);
    const QString sdp = QString::fromUtf8(text);
    g_free(text);
    gst_webrtc_session_description_free(description);
    co_return sdp;
}

QCoro::Task<void> WebRtcSession::setDescription(const char* action, int sdpType, QString sdp)
{
    QPointer<WebRtcSession> self(this);
    GstSDPMessage* message = nullptr;
    gst_sdp_message_new(&message);
    const QByteArray bytes = sdp.toUtf8();
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(bytes.constData()),
                                     static_cast<guint>(bytes.size()), message) != GST_SDP_OK) {
        // A text that does not parse leaves the message with this function, so it is freed here.
        // Otherwise the new description takes it over and frees it along.
        gst_sdp_message_free(message);
        throw AppError(QStringLiteral("описание сессии не читается"));
    }
    GstWebRTCSessionDescription* description =
        gst_webrtc_session_description_new(static_cast<GstWebRTCSDPType>(sdpType), message);
    auto [promise, future] = makePromise();
    g_signal_emit_by_name(connection(), action, description, promise);
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(description);
    const PromiseReply reply = co_await future;
    if (!self || _closed)
        throw AppError(QStringLiteral("сессия WebRTC закрыта"));
    if (const QString error = replyError(reply); !error.isEmpty())
        throw AppError(error);
}

void WebRtcSession::sendDescription(const char* kind, const QString& sdp)
{
    const QVariantMap signal{{"kind", kind}, {"to", _peer}, {"sdp", sdp}, {"type", kind}};
    // A description that was not sent would leave the setup waiting for a reply, so it fails at
    // once. `kind` doubles as the SDP type: "offer" or "answer".
    if (!_sender(signal))
        throw AppError(QStringLiteral("сигнал не отправлен: нет связи с релеем"));
}

QCoro::Task<void> WebRtcSession::start()
{
    // The channel must exist before the offer is created, or the offer would have no data section
    // to negotiate. The local description is set before the offer is sent, so the answer finds it
    // in place.
    openOwnChannel();
    auto creating = createDescription("create-offer", "offer");
    const QString sdp = co_await creating;
    auto setting = setDescription("set-local-description", GST_WEBRTC_SDP_TYPE_OFFER, sdp);
    co_await setting;
    sendDescription("offer", sdp);
}

QCoro::Task<void> WebRtcSession::acceptOffer(QVariantMap signal)
{
    // The remote offer has to be set first, because the answer is created against it. A repeated
    // offer on the same session keeps the channel this side already has.
    auto remote = setDescription("set-remote-description", GST_WEBRTC_SDP_TYPE_OFFER, signal.value("sdp").toString());
    co_await remote;
    if (!_localChannel)
        openOwnChannel();
    auto creating = createDescription("create-answer", "answer");
    const QString sdp = co_await creating;
    auto setting = setDescription("set-local-description", GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
    co_await setting;
    sendDescription("answer", sdp);
}

QCoro::Task<void> WebRtcSession::acceptAnswer(QVariantMap signal)
{
    // Reads _webrtc directly, as connection() would create an element; an answer makes sense only
    // after an offer from here.
    if (!_webrtc || _closed)
        co_return;
    auto remote = setDescription("set-remote-description", GST_WEBRTC_SDP_TYPE_ANSWER, signal.value("sdp").toString());
    co_await remote;
}

void WebRtcSession::addIce(const QVariantMap& signal)
{
    if (!_webrtc || _closed)
        return;
    const QString candidate = signal.value("candidate").toString();
    if (candidate.isEmpty())
        return;
    const QVariant index = signal.value("sdpMLineIndex");
    bool numeric = false;
    const double number = index.toDouble(&numeric);
    int mLine = numeric && index.typeId() != QMetaType::QString ? static_cast<int>(number) : -1;
    if (mLine < 0)
        mLine = mLineOf(signal.value("sdpMid").toString());
    if (mLine < 0)
        return;
    // webrtcbin checks the candidate itself and drops one it cannot use.
    g_signal_emit_by_name(_webrtc, "add-ice-candidate", static_cast<guint>(mLine), candidate.toUtf8().constData());
}

void WebRtcSession::onIceCandidate(int mLineIndex, const QString& candidate)
{
    if (_closed || candidate.isEmpty())
        return;
    // The _closed test above also means _webrtc is still there for midOf. The sender's result is
    // not used, so one lost candidate does not end the session.
    const QString mid = midOf(mLineIndex);
    _sender({{"kind", "ice"},
             {"to", _peer},
             {"candidate", candidate},
             {"sdpMid", mid.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(mid)},
             {"sdpMLineIndex", mLineIndex}});
}

void WebRtcSession::onConnectionState(int state)
{
    // A "disconnected" state is left alone, since ICE can recover from it; failed and closed end
    // the session.
    if (state == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED || state == GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED)
        close();
}

namespace {

// The "mid" of one m-line of a description, empty when it has none.
QString midAt(GstWebRTCSessionDescription* description, int mLineIndex)
{
    if (!description || mLineIndex < 0 ||
        static_cast<guint>(mLineIndex) >= gst_sdp_message_medias_len(description->sdp))
        return {};
    const GstSDPMedia* media = gst_sdp_message_get_media(description->sdp, static_cast<guint>(mLineIndex));
    return QString::fromUtf8(gst_sdp_media_get_attribute_val(media, "mid"));
}

} // namespace

QString WebRtcSession::midOf(int mLineIndex) const
{
    GstWebRTCSessionDescription* description = nullptr;
    g_object_get(_webrtc, "local-description", &description, nullptr);
    const QString mid = midAt(description, mLineIndex);
    if (description)
        gst_webrtc_session_description_free(description);
    return mid;
}

int WebRtcSession::mLineOf(const QString& mid) const
{
    GstWebRTCSessionDescription* description = nullptr;
    g_object_get(_webrtc, "remote-description", &description, nullptr);
    // An empty mid means the first section. A mid that matches nothing, as before the remote
    // description is set, stays -1 and makes addIce drop the candidate.
    int found = mid.isEmpty() ? 0 : -1;
    if (description && !mid.isEmpty())
        for (guint i = 0; i < gst_sdp_message_medias_len(description->sdp); ++i)
            if (midAt(description, static_cast<int>(i)) == mid)
                found = static_cast<int>(i);
    if (description)
        gst_webrtc_session_description_free(description);
    return found;
}

void WebRtcSession::close()
{
    if (_closed)
        return;
    // Set before anything else, so a call that comes back into close() during the shutdown returns
    // at once and sessionClosed is emitted once.
    _closed = true;
    if (_localLink)
        _localLink->close();
    if (_remoteLink)
        _remoteLink->close();
    if (_localChannel)
        _localChannel->close();
    if (_remoteChannel)
        _remoteChannel->close();
    if (_reports)
        _reports->detach();
    if (_pipeline) {
        // The channels' closing goes out as SCTP stream resets, which is how
        // the peer learns at once that this side is gone; stopping the
        // pipeline on the spot would drop them unsent. Nothing of it reaches
        // this session any more (the reports are detached).
        GstElement* pipeline = std::exchange(_pipeline, nullptr);
        _webrtc = nullptr;
        // The lambda holds the pipeline alone and not the session, so it works after the session
        // is destroyed. GStreamer wants an element in the NULL state before its last reference
        // goes.
        QTimer::singleShot(kChannelCloseGraceMs, [pipeline] {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        });
    }
    emit sessionClosed();
}

} // namespace orbvane
