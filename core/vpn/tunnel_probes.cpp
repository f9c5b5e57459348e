#include "core/vpn/tunnel_probes.h"

#include "core/util/log_categories.h"
#include "core/vpn/socket_connect.h"
#include "core/vpn/socket_reader.h"
#include "core/vpn/time_limit.h"

#include <QCoroAbstractSocket>
#include <QCoroIODevice>
#include <QHostAddress>
#include <QTcpSocket>

namespace orbvane {

namespace {

QDeadlineTimer after(std::chrono::milliseconds limit)
{
    return QDeadlineTimer(limit);
}

QByteArray portBytes(int port)
{
    QByteArray bytes;
    bytes.append(char((port >> 8) & 0xff));
    bytes.append(char(port & 0xff));
    return bytes;
}

// Reads the rest of a SOCKS5 reply after its 4 fixed bytes: the bound
// address (by its type) and the port.
QCoro::Task<void> skipBoundAddress(SocketReader& reader, char addressType, QDeadlineTimer deadline)
{
    qsizetype length = 0;
    if (addressType == 0x01) {
        length = 4;
    } else if (addressType == 0x04) {
        length = 16;
    } else if (addressType == 0x03) {
        auto sized = reader.read(1, deadline);
        length = quint8((co_await std::move(sized)).at(0));
    }
    if (length > 0) {
        auto skipped = reader.read(length, deadline);
        co_await std::move(skipped);
    }
    auto port = reader.read(2, deadline);
    co_await std::move(port);
}

QCoro::Task<bool> openLocal(QTcpSocket& socket, QString host, int port, std::chrono::milliseconds limit)
{
    auto connecting = connectWithin(socket, host, port, limit);
    co_return co_await std::move(connecting);
}

QCoro::Task<void> send(QTcpSocket& socket, QByteArray bytes)
{
    auto written = qCoro(socket).write(bytes);
    co_await std::move(written);
}

} // namespace

TunnelProbes::TunnelProbes(ProbeSettings settings) : _settings(std::move(settings)) {}

QCoro::Task<bool> TunnelProbes::probeTunnelAlive()
{
    return probe204ThroughSocks(_settings.mainPort, true);
}

QCoro::Task<bool> TunnelProbes::probe204ThroughSocks(int port, bool valueWhenNoListener)
{
    QTcpSocket socket;
    auto opening = openLocal(socket, _settings.probeHost, port, _settings.localConnectLimit);
    if (!co_await std::move(opening))
        co_return valueWhenNoListener;
    bool passed = false;
    try {
        auto exchanged = exchange204(socket);
        passed = co_await std::move(exchanged);
    } catch (const std::exception& error) {
        qCDebug(lcVpn) << "204 probe on port" << port << "failed:" << error.what();
    }
    socket.abort();
    co_return passed;
}

QCoro::Task<bool> TunnelProbes::exchange204(QTcpSocket& socket)
{
    SocketReader reader(socket);
    auto greeted = send(socket, QByteArray::fromHex("050100"));
    co_await std::move(greeted);
    auto method = reader.read(2, after(_settings.greetingLimit));
    if (co_await std::move(method) != QByteArray::fromHex("0500"))
        co_return false;

    const QByteArray host = _settings.http204.first.toUtf8();
    QByteArray request = QByteArray::fromHex("05010003");
    request.append(char(host.size()));
    request.append(host);
    request.append(portBytes(_settings.http204.second));
    auto requested = send(socket, request);
    co_await std::move(requested);
    const QDeadlineTimer replyDeadline = after(_settings.answerLimit);
    auto replied = reader.read(4, replyDeadline);
    const QByteArray reply = co_await std::move(replied);
    if (reply.at(1) != 0x00)
        co_return false;
    auto skipped = skipBoundAddress(reader, reply.at(3), replyDeadline);
    co_await std::move(skipped);

    auto asked = send(socket, "GET /generate_204 HTTP/1.1\r\nHost: " + host +
                                  "\r\nConnection: close\r\nUser-Agent: orbvane-probe\r\n\r\n");
    co_await std::move(asked);
    auto status = reader.read(12, after(_settings.answerLimit));
    co_return (co_await std::move(status)).contains("204");
}

QCoro::Task<bool> TunnelProbes::socks5Connect(QTcpSocket& socket, SocketReader& reader, QString address, int port)
{
    // The caller bounds the whole exchange; the reads share that bound.
    const QDeadlineTimer deadline = after(_settings.messengerLimit);
    auto greeted = send(socket, QByteArray::fromHex("05020002"));
    co_await std::move(greeted);
    auto chosen = reader.read(2, deadline);
    const QByteArray method = co_await std::move(chosen);
    if (method.at(0) != 0x05)
        co_return false;
    if (method.at(1) == 0x02) {
        const QByteArray user = _settings.socksUser.toUtf8();
        const QByteArray password = _settings.socksPassword.toUtf8();
        QByteArray credentials(1, 0x01);
        credentials.append(char(user.size()));
        credentials.append(user);
        credentials.append(char(password.size()));
        credentials.append(password);
        auto sent = send(socket, credentials);
        co_await std::move(sent);
        auto answered = reader.read(2, deadline);
        if ((co_await std::move(answered)).at(1) != 0x00)
            co_return false;
    } else if (method.at(1) != 0x00) {
        co_return false;
    }

    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        co_return false;
    QByteArray request = QByteArray::fromHex("05010001");
    for (const QString& part : parts) {
        bool ok = false;
        const uint value = part.toUInt(&ok);
        if (!ok || value > 255)
            co_return false;
        request.append(char(value));
    }
    request.append(portBytes(port));
    auto requested = send(socket, request);
    co_await std::move(requested);
    auto replied = reader.read(4, deadline);
    const QByteArray reply = co_await std::move(replied);
    if (reply.at(1) != 0x00)
        co_return false;
    auto skipped = skipBoundAddress(reader, reply.at(3), deadline);
    co_await std::move(skipped);
    co_return true;
}

QCoro::Task<bool> TunnelProbes::messengerThrough(QTcpSocket& socket, ProbeSettings::Target target)
{
    try {
        SocketReader reader(socket);
        auto connecting = socks5Connect(socket, reader, target.first, target.second);
        co_return co_await std::move(connecting);
    } catch (const std::exception& error) {
        qCDebug(lcVpn) << "messenger probe to" << target.first << "failed:" << error.what();
        co_return false;
    }
}

QCoro::Task<bool> TunnelProbes::probeTelegramViaTunnel(std::optional<int> port)
{
    const int localPort = port.value_or(_settings.mainPort);
    bool listenerAnswered = false;
    for (const ProbeSettings::Target& target : _settings.messengerTargets) {
        // The socket outlives a timed-out exchange, which still holds it.
        auto socket = std::make_shared<QTcpSocket>();
        auto opening = openLocal(*socket, _settings.probeHost, localPort, _settings.localConnectLimit);
        if (!co_await std::move(opening))
            continue;
        listenerAnswered = true;
        auto exchange = [](TunnelProbes* probes, std::shared_ptr<QTcpSocket> held,
                           ProbeSettings::Target to) -> QCoro::Task<bool> {
            auto connecting = probes->messengerThrough(*held, to);
            co_return co_await std::move(connecting);
        };
        auto limited = withinLimit(exchange(this, socket, target), _settings.messengerLimit);
        const std::optional<bool> passed = co_await std::move(limited);
        socket->abort();
        if (passed.value_or(false))
            co_return true;
    }
    co_return !listenerAnswered;
}

QCoro::Task<bool> TunnelProbes::probeAltCandidateWorks(int index)
{
    const int port = _settings.altBasePort + index;
    auto first = probe204ThroughSocks(port, false);
    if (!co_await std::move(first)) {
        auto second = probe204ThroughSocks(port, false);
        if (!co_await std::move(second))
            co_return false;
    }
    auto messenger = probeTelegramViaTunnel(port);
    if (co_await std::move(messenger))
        co_return true;
    auto again = probeTelegramViaTunnel(port);
    co_return co_await std::move(again);
}

QCoro::Task<bool> TunnelProbes::reach(QString host, int port)
{
    QTcpSocket socket;
    auto connecting = connectWithin(socket, std::move(host), port, _settings.reachLimit);
    const bool reached = co_await std::move(connecting);
    socket.abort();
    co_return reached;
}

} // namespace orbvane
