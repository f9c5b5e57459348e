/*
 * Finds the home router over UPnP and asks it to open and close ports and to name its external
 * address. discover() sends a search, takes the description address out of each answer, fetches
 * the descriptions in turn and settles on the first device with a usable WAN connection service;
 * that gateway is then passed to the mapping calls, which send SOAP requests to its control
 * address. What devices say about themselves is checked against the host that answered. Failed
 * requests end as an empty result or false.
 */
#include "core/selfserver/upnp_client.h"

#include "core/net/http_client.h"
#include "core/net/http_client_request.h"
#include "core/net/http_client_response.h"
#include "core/selfserver/own_server_values.h"
#include "core/selfserver/upnp_description.h"
#include "core/util/log_categories.h"
#include "core/vpn/socket_connect.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <qcoro/qcorotimer.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <stop_token>
#include <vector>

namespace orbvane {
namespace {

const char* const kSearchTargets[] = {"urn:schemas-upnp-org:device:InternetGatewayDevice:1", "ssdp:all"};
// In order of preference: describe() looks for the first type among all services before it tries
// the next.
const char* const kServiceTypes[] = {"urn:schemas-upnp-org:service:WANIPConnection:2",
                                     "urn:schemas-upnp-org:service:WANIPConnection:1",
                                     "urn:schemas-upnp-org:service:WANPPPConnection:1"};

// One request with a limit on the whole exchange; none for any failure.
QCoro::Task<std::optional<HttpClientResponse>> sendWithin(HttpClient& http, HttpClientRequest request,
                                                          std::chrono::milliseconds limit)
{
    // The limit is set twice: in the request, and as a timer counted from here that requests a
    // stop whatever the client's timeout covers.
    auto stop = std::make_shared<std::stop_source>();
    request.cancel = stop->get_token();
    request.timeout = limit;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [stop] { stop->request_stop(); });
    deadline.start(limit);
    try {
        auto sending = http.send(std::move(request));
        co_return co_await std::move(sending);
    } catch (const std::exception& error) {
        qCDebug(lcNet, "UPnP request failed: %s", error.what());
        co_return std::nullopt;
    }
}

bool setIntOption(QUdpSocket& socket, int level, int option, int value)
{
    return ::setsockopt(static_cast<int>(socket.socketDescriptor()), level, option, &value, sizeof value) == 0;
}

// A socket for the search, bound to ADDRESS: address reuse on, TTL 1,
// broadcast on, multicast hop limit 4. None when any step fails.
std::unique_ptr<QUdpSocket> searchSocket(const QHostAddress& address)
{
    auto socket = std::make_unique<QUdpSocket>();
    // Port 0 lets the system choose. Binding comes first, as the socket has no descriptor for
    // setsockopt() before it.
    if (!socket->bind(address, 0, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        return nullptr;
    if (!setIntOption(*socket, IPPROTO_IP, IP_TTL, 1) || !setIntOption(*socket, SOL_SOCKET, SO_BROADCAST, 1))
        return nullptr;
    // Multicast has a hop limit of its own, so the TTL of 1 above does not hold for a search sent
    // to a multicast group.
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 4);
    return socket;
}

// Whether CONTROL is on the host that served the description at LOCATION
// (whose host answered the search): the device may choose the port and
// the path, never another host to send our calls to.
bool onHostOf(const QUrl& control, const QUrl& location)
{
    if (control.scheme() != QLatin1String("http") && control.scheme() != QLatin1String("https"))
        return false;
    const QHostAddress host(control.host());
    return !host.isNull() && host.isEqual(QHostAddress(location.host()));
}

bool sameHost(const QString& urlHost, const QHostAddress& sender)
{
    QHostAddress host(urlHost);
    if (host.isNull())
        return false;
    bool mapped = false;
    const quint32 senderV4 = sender.toIPv4Address(&mapped);
    return mapped ? host == QHostAddress(senderV4) : host == sender;
}

} // namespace

UpnpClient::UpnpClient(HttpClient& http, UpnpSettings settings) : _http(http), _settings(std::move(settings)) {}

QByteArray UpnpClient::searchRequest(const QString& searchTarget)
{
    // MX lets devices delay their answer by up to 2 seconds; a wait shorter than that after the
    // last request misses slow ones.
    return "M-SEARCH * HTTP/1.1\r\n"
           "HOST: 239.255.255.250:1900\r\n"
           "MAN: \"ssdp:discover\"\r\n"
           "MX: 2\r\n"
           "ST: " +
           searchTarget.toUtf8() + "\r\n\r\n";
}

std::optional<QString> UpnpClient::locationHeader(const QByteArray& datagram)
{
    // One character per byte, as the answer came.
    const QString text = QString::fromLatin1(datagram);
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Only the first colon splits, so those inside the URL stay in the value. The status line
        // has no colon (-1) and, like a line that starts with one (0), is skipped.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 1)
            continue;
        if (line.left(colon).trimmed().compare(QLatin1String("location"), Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return std::nullopt;
}

QString UpnpClient::escape(QString text)
{
    // The ampersand goes first: replaced last, it would also change the ones the other two
    // replacements put in.
    return text.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

QByteArray UpnpClient::soapEnvelope(const QString& serviceType, const QString& action, const Arguments& arguments)
{
    QString joined;
    // Name and value go in through one arg() call, so a "%1" in a description is not taken for a
    // placeholder; the call below does the same for the joined text.
    for (const auto& [name, value] : arguments)
        joined += QStringLiteral("<%1>%2</%1>").arg(name, escape(value));
    return QStringLiteral("<?xml version=\"1.0\"?>"
                          "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                          "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                          "<s:Body><u:%1 xmlns:u=\"%2\">%3</u:%1></s:Body></s:Envelope>")
        .arg(action, serviceType, joined)
        .toUtf8();
}

QCoro::Task<QList<QUrl>> UpnpClient::ssdpSearch()
{
    std::vector<std::unique_ptr<QUdpSocket>> sockets;
    for (const LanInterface& lan : _settings.lanInterfaces()) {
        for (const QString& text : lan.addresses) {
            const QHostAddress address(text);
            // The search goes out over IPv4, so IPv6 addresses get no socket; each remaining one
            // gets its own, to search from that address.
            if (address.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            if (auto socket = searchSocket(address))
                sockets.push_back(std::move(socket));
        }
    }
    if (sockets.empty())
        co_return {};

    // Shared with the handlers, which may outlive this frame by a moment.
    auto found = std::make_shared<QStringList>();
    for (const auto& socket : sockets) {
        QUdpSocket* raw = socket.get();
        QObject::connect(raw, &QUdpSocket::readyRead, raw, [raw, found] {
            // Drains the queue: QUdpSocket gives no further readyRead while datagrams are left
            // unread.
            while (raw->hasPendingDatagrams()) {
                const QNetworkDatagram datagram = raw->receiveDatagram(8192);
                const auto location = locationHeader(datagram.data());
                // One device may answer several times, to both targets and both passes; its
                // description is needed once.
                if (!location || found->contains(*location))
                    continue;
                const QUrl url(*location, QUrl::StrictMode);
                // Only the device that answered may name itself: any host of
                // the LAN could otherwise send the search to any URL.
                if (!url.isValid() || !sameHost(url.host(), datagram.senderAddress()))
                    continue;
                found->append(*location);
            }
        });
    }
    const QHostAddress target(_settings.searchHost);
    for (int pass = 0; pass < 2; ++pass) {
        for (const char* searchTarget : kSearchTargets) {
            const QByteArray request = searchRequest(QString::fromLatin1(searchTarget));
            for (const auto& socket : sockets)
                socket->writeDatagram(request, target, _settings.searchPort);
        }
        // UDP may lose a request, so each is sent twice. Both passes together take the whole
        // timeout: with 4 s, each waits 2 s while answers come in.
        auto waiting = QCoro::sleepFor(_settings.timeout / 2);
        co_await std::move(waiting);
    }
    QList<QUrl> locations;
    for (const QString& location : *found)
        locations.append(QUrl(location));
    co_return locations;
}

QCoro::Task<std::optional<UpnpGateway>> UpnpClient::describe(QUrl location)
{
    HttpClientRequest request;
    request.url = location;
    // A redirect could lead off the host that answered the search, past the check in ssdpSearch().
    request.redirects = HttpRedirectPolicy::None;
    request.maxBodyBytes = kMaxAnswerBytes;
    auto fetching = sendWithin(_http, std::move(request), kDescriptionTimeout);
    const auto answer = co_await std::move(fetching);
    if (!answer || answer->status != 200)
        co_return std::nullopt;
    const auto services = UpnpDescription::services(answer->body);
    if (!services)
        co_return std::nullopt;
    for (const char* wanted : kServiceTypes) {
        const QString serviceType = QString::fromLatin1(wanted);
        for (const UpnpServiceEntry& service : *services) {
            if (service.serviceType != serviceType || !service.controlUrl || service.controlUrl->isEmpty())
                continue;
            const QUrl controlUrl = location.resolved(QUrl(*service.controlUrl));
            if (!onHostOf(controlUrl, location)) {
                qCInfo(lcNet, "UPnP: ignored the device at %s: its control address %s is not on that host",
                       qPrintable(location.toString()), qPrintable(controlUrl.toString()));
                // Gives up on the whole device instead of trying its other services.
                co_return std::nullopt;
            }
            auto asking = localAddressFor(controlUrl);
            const auto local = co_await std::move(asking);
            // A control port that does not accept a connection is skipped and the next service
            // tried.
            if (local)
                co_return UpnpGateway{controlUrl, serviceType, *local};
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> UpnpClient::localAddressFor(QUrl controlUrl)
{
    // QUrl::port() needs the default, since an address without a port would give -1.
    const int defaultPort = controlUrl.scheme() == QLatin1String("https") ? 443 : 80;
    QTcpSocket socket;
    // Connecting makes the system choose the interface toward the router; the socket's own end is
    // then the address the router can forward to, even on a computer with several networks.
    auto connecting = connectWithin(socket, controlUrl.host(), controlUrl.port(defaultPort), _settings.timeout);
    const bool connected = co_await std::move(connecting);
    if (!connected)
        co_return std::nullopt;
    // Read before abort(), which clears it.
    const QHostAddress local = socket.localAddress();
    socket.abort();
    bool mapped = false;
    const quint32 v4 = local.toIPv4Address(&mapped);
    co_return mapped ? QHostAddress(v4).toString() : local.toString();
}

QCoro::Task<std::optional<QByteArray>> UpnpClient::soap(UpnpGateway gateway, QString action, Arguments arguments)
{
    HttpClientRequest request;
    request.method = "POST";
    request.url = gateway.controlUrl;
    request.redirects = HttpRedirectPolicy::None;
    request.maxBodyBytes = kMaxAnswerBytes;
    request.headers.set("Content-Type", "text/xml; charset=\"utf-8\"");
    request.headers.set("SOAPAction", "\"" + gateway.serviceType.toUtf8() + "#" + action.toUtf8() + "\"");
    request.body = soapEnvelope(gateway.serviceType, action, arguments);
    auto sending = sendWithin(_http, std::move(request), kSoapTimeout);
    const auto answer = co_await std::move(sending);
    // A router reports a refused action as a SOAP fault with status 500, so a refusal and no
    // answer both give none.
    if (!answer || answer->status != 200)
        co_return std::nullopt;
    co_return answer->body;
}

QCoro::Task<std::optional<UpnpGateway>> UpnpClient::discover()
{
    auto searching = ssdpSearch();
    const QList<QUrl> locations = co_await std::move(searching);
    for (const QUrl& location : locations) {
        auto describing = describe(location);
        auto gateway = co_await std::move(describing);
        if (gateway)
            co_return gateway;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> UpnpClient::addMapping(UpnpGateway gateway, int port, QString description, QString protocol)
{
    // 0 asks for a mapping without an end. Some routers accept only a limited lease, so after any
    // failure the call is repeated with kFallbackLeaseSeconds.
    for (const int lease : {0, kFallbackLeaseSeconds}) {
        const Arguments arguments{
            {QStringLiteral("NewRemoteHost"), QString()},
            {QStringLiteral("NewExternalPort"), QString::number(port)},
            {QStringLiteral("NewProtocol"), protocol},
            {QStringLiteral("NewInternalPort"), QString::number(port)},
            {QStringLiteral("NewInternalClient"), gateway.localAddress},
            {QStringLiteral("NewEnabled"), QStringLiteral("1")},
            {QStringLiteral("NewPortMappingDescription"), description},
            {QStringLiteral("NewLeaseDuration"), QString::number(lease)},
        };
        auto calling = soap(gateway, QStringLiteral("AddPortMapping"), arguments);
        const auto body = co_await std::move(calling);
        if (body) {
            // Set only on success, so a failed call leaves the earlier value.
            _lastLease = lease;
            co_return true;
        }
    }
    co_return false;
}

QCoro::Task<bool> UpnpClient::deleteMapping(UpnpGateway gateway, int port, QString protocol)
{
    // Port and protocol must be those given to addMapping(); the router finds the mapping by them.
    const Arguments arguments{
        {QStringLiteral("NewRemoteHost"), QString()},
        {QStringLiteral("NewExternalPort"), QString::number(port)},
        {QStringLiteral("NewProtocol"), protocol},
    };
    auto calling = soap(std::move(gateway), QStringLiteral("DeletePortMapping"), arguments);
    const auto body = co_await std::move(calling);
    // False also when the router knows no such mapping.
    co_return body.has_value();
}

QCoro::Task<std::optional<QString>> UpnpClient::externalIp(UpnpGateway gateway)
{
    auto calling = soap(std::move(gateway), QStringLiteral("GetExternalIPAddress"), {});
    const auto body = co_await std::move(calling);
    if (!body)
        co_return std::nullopt;
    const auto texts = UpnpDescription::texts(*body, QStringLiteral("NewExternalIPAddress"));
    if (!texts)
        co_return std::nullopt;
    for (const QString& text : *texts) {
        if (text.isEmpty())
            continue;
        // It may end up in share links and device texts: only an address,
        // never a name, a path or a zone.
        const std::optional<QString> address = addressLiteral(text);
        if (!address)
            qCInfo(lcNet, "UPnP: the router's external address is no IP address");
        // The first non-empty text decides: if it is no address the result is none, and later ones
        // are not looked at.
        co_return address;
    }
    co_return std::nullopt;
}

} // namespace orbvane
