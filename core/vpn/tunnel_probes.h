#pragma once

#include "core/vpn/probe_settings.h"

#include <QCoroTask>

#include <optional>

class QTcpSocket;

namespace orbvane {

class SocketReader;

// Whether a path carries web and messenger traffic, asked through the
// engine's local SOCKS5 probe inbounds, and plain TCP reachability. Every
// probe turns its errors and time-outs into its answer; none throws. Each
// uses its own socket, so probes may run at the same time.
class TunnelProbes {
public:
    explicit TunnelProbes(ProbeSettings settings = {});

    const ProbeSettings& settings() const { return _settings; }

    // HTTP 204 through the main probe inbound; true when nothing listens
    // there (no inbound, no evidence of a failure).
    QCoro::Task<bool> probeTunnelAlive();
    // A SOCKS5 CONNECT to one of the messenger targets through the inbound
    // on `port` (the main one when none); true when nothing listens there.
    QCoro::Task<bool> probeTelegramViaTunnel(std::optional<int> port = std::nullopt);
    // Alternative i carries both web (two tries) and messenger traffic
    // (two tries); false when its inbound is missing.
    QCoro::Task<bool> probeAltCandidateWorks(int index);
    // A TCP connection to host:port opens within the limit.
    QCoro::Task<bool> reach(QString host, int port);

    QCoro::Task<bool> probe204ThroughSocks(int port, bool valueWhenNoListener);

private:
    QCoro::Task<bool> exchange204(QTcpSocket& socket);
    QCoro::Task<bool> socks5Connect(QTcpSocket& socket, SocketReader& reader, QString address, int port);
    QCoro::Task<bool> messengerThrough(QTcpSocket& socket, ProbeSettings::Target target);

    ProbeSettings _settings;
};

} // namespace orbvane
