/*
 * Runs a WireGuard server through OwnServer: the profile tells the base what to launch and which
 * names to use, and this class adds the input checks and the NAT rules. start() refuses bad input
 * first, then stops the old server, checks the port, writes the configuration, loads the rules and
 * launches, so the rules stand before the engine runs. The marker handed to launch() carries the
 * other arguments as four lines, which startFromMarker() turns back into a start().
 */
#include "daemon/wg_server.h"

#include "daemon/ipv4_cidr.h"
#include "daemon/nat_routing.h"
#include "daemon/start_request.h"
#include "daemon/support_folder.h"
#include "daemon/trimmed_text.h"

#include <vector>

namespace orbvane::daemon {

namespace {

OwnServerProfile singBoxProfile(const DaemonPaths& paths)
{
    return {.launch = {"sing-box", {"run", "-c", paths.dataDir() + "/" + WgServer::kConfigName}, "wgserver", {}},
            .family = EngineFamily::SingBox,
            .configName = WgServer::kConfigName,
            .markerName = WgServer::kMarkerName,
            .recordName = WgServer::kRecordName,
            .protocol = PortProtocol::Udp,
            .keyArgs = {"generate", "wg-keypair"},
            .publicKeyName = PublicKeyName::Exact,
            .diedAtOnceLine = "sing-box умер сразу после старта (конфиг? занят порт?)",
            .restoringLine = "восстановление WireGuard-сервера после старта демона",
            .stoppedLine = "WireGuard-сервер остановлен"};
}

// The marker's lines: port, home network, clients' network, home access.
std::vector<std::string> markerLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t feed = text.find('\n', from);
        lines.emplace_back(trimmedText(text.substr(from, feed == std::string::npos ? std::string::npos : feed - from)));
        if (feed == std::string::npos)
            return lines;
        from = feed + 1;
    }
}

} // namespace

WgServer::WgServer(const SupportFolder& folder, DaemonLog& log, CommandRunner& runner, SystemTools tools,
                   NatRouting& nat, Scheduler& scheduler, OwnServerTimings timings)
    : OwnServer(folder, log, runner, std::move(tools), scheduler, timings, singBoxProfile(folder.paths())), _nat(nat)
{
}

WgServer::~WgServer()
{
    // Done here and not left to the base destructor, where a virtual call would no longer reach
    // this class's overrides.
    endSupervision();
}

std::string WgServer::start(const std::string& config, std::int64_t port, const std::string& lan,
                            const std::string& wgnet, bool allowLan)
{
    std::lock_guard guard(lock());
    // The networks go into packet-filter rules: nothing else may reach
    // them, and they go there in their one canonical form.
    const auto network = IPv4Cidr::parsePlain(wgnet);
    // An empty lan is valid and means no home network; one that is given but does not parse is
    // refused below.
    const auto home = lan.empty() ? std::nullopt : IPv4Cidr::parsePlain(lan);
    if (!validServerPort(port) || !network || (!lan.empty() && !home)) {
        log("отклонён запуск: порт " + std::to_string(port) + ", сеть «" + wgnet + "», дом «" + lan + "»");
        return "start_failed";
    }
    const std::string networkText = network->text();
    const std::string homeText = home ? home->text() : std::string();
    // Refused before the running server is touched.
    const std::optional<std::string> engineConfig = confined(config);
    if (!engineConfig)
        return "config_refused";
    // Must come before the port check, or a restart on the same port would find it held by our own
    // server. From here on a failure leaves the old server stopped.
    stop(true);
    if (!portFree(port, PortProtocol::Udp)) {
        log("UDP-порт " + std::to_string(port) + " занят другой программой");
        return "port_busy";
    }
    if (!writeConfig(*engineConfig))
        return "start_failed";
    // Without its rules the server would run without the isolation it
    // promised: it does not start at all.
    if (const std::string failed = _nat.apply(networkText, homeText, allowLan); !failed.empty()) {
        log("the routing rules could not be loaded, the server was not started: " + failed);
        // A failed load may have left some rules behind, so they are cleared too.
        _nat.clear();
        return "start_failed";
    }
    const std::string marker =
        std::to_string(port) + "\n" + homeText + "\n" + networkText + "\n" + (allowLan ? "1" : "0");
    // The rules are already loaded here, so a failed launch has to take them down again.
    if (std::string failed = launch(marker); !failed.empty()) {
        _nat.clear();
        return failed;
    }
    log("WireGuard-сервер поднят на UDP " + std::to_string(port) + ", сеть " + networkText + ", дом " + homeText +
        ", доступ в дом: " + (allowLan ? "true" : "false"));
    return {};
}

std::optional<std::int64_t> WgServer::markerPort(const std::string& marker) const
{
    const std::vector<std::string> lines = markerLines(marker);
    return lines.size() < 4 ? std::nullopt : parseRequestInteger(lines[0]);
}

void WgServer::startFromMarker(const std::string& config, const std::string& marker)
{
    const std::vector<std::string> lines = markerLines(marker);
    if (const auto port = markerPort(marker))
        start(config, *port, lines[1], lines[2], lines[3] == "1");
}

void WgServer::releaseNetwork()
{
    _nat.clear();
}

} // namespace orbvane::daemon
