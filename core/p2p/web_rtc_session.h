#pragma once

#include "core/relay/web_rtc_peer_link.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

struct _GstElement;

namespace orbvane {

class GstDataChannel;

// One WebRTC peer connection to one peer device, on GStreamer's webrtcbin:
// each side opens a data channel "kestdav"; the one this side opened is the
// local link, the one the peer opened the remote link. Signals (offer,
// answer, ICE candidates) go out through the sender; webrtcbin's reports
// from its own threads are handed to the Qt loop.
class WebRtcSession : public QObject {
    Q_OBJECT
public:
    // Returns false when the signal could not be sent.
    using SignalSender = std::function<bool(const QVariantMap& signal)>;

    struct Options {
        // The addresses ICE gathers on; empty: every interface.
        QStringList localAddresses;
        // Only relayed (TURN) candidates may link.
        bool relayOnly = false;
    };

    WebRtcSession(QString peer, QVariantList iceServers, SignalSender sender, Options options,
                  QObject* parent = nullptr);
    ~WebRtcSession() override;

    // The offering side. Throws AppError when the offer cannot be made or sent.
    QCoro::Task<void> start();
    // The answering side. Throws AppError when the answer cannot be made or sent.
    QCoro::Task<void> acceptOffer(QVariantMap signal);
    QCoro::Task<void> acceptAnswer(QVariantMap signal);
    void addIce(const QVariantMap& signal);
    void close();

    QString peer() const { return _peer; }
    bool isClosed() const { return _closed; }
    WebRtcPeerLink* localLink() const { return _localLink.get(); }
    WebRtcPeerLink* remoteLink() const { return _remoteLink.get(); }

    static inline const QString kChannelLabel = QStringLiteral("kestdav");
    // The largest message this side takes, announced in its descriptions.
    static constexpr qint64 kMaxMessageBytes = 262144;
    // How long a closed session's pipeline stays up to send its goodbyes.
    static constexpr int kChannelCloseGraceMs = 500;

signals:
    void localLinkReady();
    void remoteLinkReady();
    void sessionClosed();

private:
    struct Reports;

    _GstElement* connection();
    void openOwnChannel();
    void adoptRemoteChannel(std::unique_ptr<GstDataChannel> channel);
    void closeWithLink(WebRtcPeerLink& link);
    void onIceCandidate(int mLineIndex, const QString& candidate);
    void onConnectionState(int state);
    QCoro::Task<void> setDescription(const char* action, int sdpType, QString sdp);
    QCoro::Task<QString> createDescription(const char* action, const char* field);
    QString midOf(int mLineIndex) const;
    int mLineOf(const QString& mid) const;
    void sendDescription(const char* kind, const QString& sdp);

    QString _peer;
    QVariantList _iceServers;
    SignalSender _sender;
    Options _options;
    _GstElement* _pipeline = nullptr;
    _GstElement* _webrtc = nullptr;
    std::shared_ptr<Reports> _reports;
    std::unique_ptr<GstDataChannel> _localChannel;
    std::unique_ptr<GstDataChannel> _remoteChannel;
    std::unique_ptr<WebRtcPeerLink> _localLink;
    std::unique_ptr<WebRtcPeerLink> _remoteLink;
    bool _closed = false;
};

} // namespace orbvane
