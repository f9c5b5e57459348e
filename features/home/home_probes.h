#pragma once

#include "core/models/server.h"

#include <QCoroTask>

namespace orbvane {

class HttpClient;
class TunnelProbes;
class ServerPinger;

// The measurements the home session makes: whether the network itself
// works, whether the tunnel carries web and messenger traffic, whether an
// alternative server's probe inbound works, and the servers' pings. Every
// answer is a boolean; none throws. The devtool plays them from a script.
class HomeProbes {
public:
    virtual ~HomeProbes() = default;
    virtual QCoro::Task<bool> probeInternet() = 0;
    virtual QCoro::Task<bool> probeTunnelAlive() = 0;
    virtual QCoro::Task<bool> probeTelegramViaTunnel() = 0;
    // Alternative i listens on the probe base port + i.
    virtual QCoro::Task<bool> probeAltCandidateWorks(int index) = 0;
    // Measures and reports the pings of SERVERS; nobody waits for it.
    virtual void startServerPings(ServerList servers) = 0;
};

// The real measurements: the internet check is an HTTP GET of the probe
// settings' check address within their limit (204 or 200 counts), the
// tunnel checks go through the engine's probe inbounds, the pings through
// the VPN controller's pinger (which reports them through its hook).
class NetworkHomeProbes : public HomeProbes {
public:
    NetworkHomeProbes(HttpClient& http, TunnelProbes& tunnel, ServerPinger& pinger);

    QCoro::Task<bool> probeInternet() override;
    QCoro::Task<bool> probeTunnelAlive() override;
    QCoro::Task<bool> probeTelegramViaTunnel() override;
    QCoro::Task<bool> probeAltCandidateWorks(int index) override;
    void startServerPings(ServerList servers) override;

private:
    HttpClient& _http;
    TunnelProbes& _tunnel;
    ServerPinger& _pinger;
};

} // namespace orbvane
