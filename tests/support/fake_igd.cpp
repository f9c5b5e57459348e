/*
 * Plays an internet gateway on loopback. A UDP socket records each search and replies with the
 * locations in _answers, while the HTTP server hands out the device description and the SOAP
 * replies. settings() ties the two sides together by pointing the client's search at that UDP
 * socket.
 */
#include "tests/support/fake_igd.h"

#include <QNetworkDatagram>

namespace orbvane::test {

FakeIgd::FakeIgd()
{
    _ssdp.bind(QHostAddress::LocalHost, 0);
    QObject::connect(&_ssdp, &QUdpSocket::readyRead, &_ssdp, [this] { readSearches(); });
}

FakeIgd::~FakeIgd() = default;

QString FakeIgd::url(const QString& path) const
{
    return _http.url(path).toString();
}

void FakeIgd::readSearches()
{
    // Drains the socket, since one readyRead may stand for several datagrams.
    while (_ssdp.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = _ssdp.receiveDatagram();
        _searches.append(datagram.data());
        for (const Answer& answer : _answers) {
            const QByteArray reply = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: "
                                     "urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\nLocation: " +
                                     answer.location.toUtf8() + "\r\n\r\n";
            if (answer.from == QLatin1String("127.0.0.1")) {
                _ssdp.writeDatagram(reply, datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
            } else {
                // A reply must come from the address the answer names, so it leaves through a
                // socket bound there instead of the one that got the search.
                QUdpSocket other;
                other.bind(QHostAddress(answer.from), 0);
                other.writeDatagram(reply, datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
            }
        }
    }
}

void FakeIgd::describe(const QList<QPair<QString, QString>>& services)
{
    QByteArray list;
    // Type and control path go in unescaped, so they must already be valid XML text.
    for (const auto& [type, control] : services)
        list += "<service><serviceType>" + type.toUtf8() + "</serviceType><serviceId>id</serviceId><controlURL>" +
                control.toUtf8() + "</controlURL></service>";
    const QByteArray body = "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
                            "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
                            "<deviceList><device><serviceList>" +
                            list + "</serviceList></device></deviceList></device></root>";
    // Replies queue up on the route, so a second describe() before any fetch shows only from the
    // second fetch on.
    _http.on("GET", "/desc.xml", FakeHttpReply{.status = 200, .body = body});
}

void FakeIgd::answerSoap(const QByteArray& control, QList<FakeHttpReply> replies)
{
    // A 500 followed by a 200 fails the first call and lets the later ones succeed; an empty list
    // adds no route.
    for (FakeHttpReply& reply : replies)
        _http.on("POST", control, std::move(reply));
}

QByteArray FakeIgd::soapAnswer(const QString& action, const QString& body)
{
    // The response namespace is fixed, whichever service types describe() listed.
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
           "<u:" +
           action.toUtf8() + "Response xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">" + body.toUtf8() +
           "</u:" + action.toUtf8() + "Response></s:Body></s:Envelope>";
}

UpnpSettings FakeIgd::settings(std::chrono::milliseconds timeout) const
{
    UpnpSettings settings;
    settings.searchHost = QStringLiteral("127.0.0.1");
    settings.searchPort = _ssdp.localPort();
    settings.interfaces = LanInterfaceList{{QStringLiteral("en0"), {QStringLiteral("127.0.0.1")}}};
    settings.echoEndpoints = {};
    settings.timeout = timeout;
    return settings;
}

} // namespace orbvane::test
