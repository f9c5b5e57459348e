#pragma once

#include "core/selfserver/upnp_settings.h"
#include "tests/support/fake_http_server.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUdpSocket>

#include <chrono>
#include <memory>

namespace orbvane::test {

// A home router's UPnP side on loopback: an SSDP responder on its own port
// (the client's search target) that answers every M-SEARCH with the
// scripted LOCATION values, and an HTTP server for the description and the
// control endpoint. Every datagram and request is recorded.
class FakeIgd {
public:
    // One SSDP answer: its LOCATION, sent from `from` (127.0.0.1 is the
    // responder itself; another loopback address plays a second host).
    struct Answer {
        QString location;
        QString from = QStringLiteral("127.0.0.1");
    };

    static inline const QString kWanIp1 = QStringLiteral("urn:schemas-upnp-org:service:WANIPConnection:1");
    static inline const QString kWanPpp1 = QStringLiteral("urn:schemas-upnp-org:service:WANPPPConnection:1");

    FakeIgd();
    ~FakeIgd();

    FakeHttpServer& http() { return _http; }
    const FakeHttpServer& http() const { return _http; }
    // The URL of PATH on the fake router.
    QString url(const QString& path) const;
    // Each search is answered with these, in order (none: silence).
    void answer(QList<Answer> answers) { _answers = std::move(answers); }
    // The description at /desc.xml listing SERVICES (type, controlURL) in
    // that order; the default answers of the control endpoint follow.
    void describe(const QList<QPair<QString, QString>>& services);
    // The external address GetExternalIPAddress answers at CONTROL.
    void answerSoap(const QByteArray& control, QList<FakeHttpReply> replies);

    QList<QByteArray> searches() const { return _searches; }
    // The client's settings: search at this responder, from "en0" with
    // 127.0.0.1, no echo services unless given.
    UpnpSettings settings(std::chrono::milliseconds timeout = std::chrono::milliseconds(400)) const;

    static QByteArray soapAnswer(const QString& action, const QString& body = {});

private:
    void readSearches();

    FakeHttpServer _http;
    QUdpSocket _ssdp;
    QList<Answer> _answers;
    QList<QByteArray> _searches;
};

} // namespace orbvane::test
