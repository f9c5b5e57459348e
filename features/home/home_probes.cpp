/*
 * Answers the home session's connectivity questions. The internet check sends its own request, the
 * tunnel checks hand on the task of TunnelProbes, and the pings run detached. The three
 * collaborators are held by reference and must outlive this object and its running tasks.
 */
#include "features/home/home_probes.h"

#include "core/diagnostics/error_reporter.h"
#include "core/net/http_client.h"
#include "core/net/http_client_request.h"
#include "core/net/http_client_response.h"
#include "core/util/ignoring_failure.h"
#include "core/util/log_categories.h"
#include "core/vpn/server_pinger.h"
#include "core/vpn/tunnel_probes.h"

namespace orbvane {

NetworkHomeProbes::NetworkHomeProbes(HttpClient& http, TunnelProbes& tunnel, ServerPinger& pinger)
    : _http(http), _tunnel(tunnel), _pinger(pinger)
{
}

QCoro::Task<bool> NetworkHomeProbes::probeInternet()
{
    // The settings are read at each call, so a changed address or limit counts from the next
    // probe.
    HttpClientRequest request;
    request.url = QUrl(_tunnel.settings().internetCheckUrl);
    request.timeout = _tunnel.settings().internetLimit;
    try {
        auto sending = _http.send(std::move(request));
        const HttpClientResponse answer = co_await std::move(sending);
        // Any other status, such as a 302 from a login page, means no internet.
        co_return answer.status == 204 || answer.status == 200;
    } catch (const std::exception& error) {
        qCInfo(lcApp, "internet check failed: %s", error.what());
        co_return false;
    }
}

QCoro::Task<bool> NetworkHomeProbes::probeTunnelAlive()
{
    return _tunnel.probeTunnelAlive();
}

QCoro::Task<bool> NetworkHomeProbes::probeTelegramViaTunnel()
{
    return _tunnel.probeTelegramViaTunnel();
}

QCoro::Task<bool> NetworkHomeProbes::probeAltCandidateWorks(int index)
{
    return _tunnel.probeAltCandidateWorks(index);
}

void NetworkHomeProbes::startServerPings(ServerList servers)
{
    // The list is moved into the task, so the caller's copy may go at once.
    ErrorReporter::runDetached(ignoringFailure(_pinger.probeServerPings(std::move(servers)), QStringLiteral("pings")));
}

} // namespace orbvane
