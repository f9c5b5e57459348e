#include "daemon/wg_server.h"

#include "daemon/daemon_log.h"
#include "daemon/folder_files.h"
#include "daemon/ipv4_cidr.h"
#include "daemon/nat_routing.h"
#include "daemon/port_check.h"
#include "daemon/start_request.h"
#include "daemon/support_folder.h"
#include "daemon/system/command_runner.h"
#include "daemon/trimmed_text.h"

#include <vector>

#include <unistd.h>

namespace orbvane::daemon {

namespace {

constexpr const char* kWgServerTag = "wgserver";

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
    : _folder(folder), _log(log), _runner(runner), _tools(std::move(tools)), _nat(nat),
      _engine(folder, log, scheduler,
              {"sing-box", {"run", "-c", folder.paths().dataDir() + "/" + kConfigName}, kWgServerTag, {}}, kRecordName,
              timings, [this] { monitorTick(); })
{
}

std::string WgServer::start(const std::string& config, std::int64_t port, const std::string& lan,
                            const std::string& wgnet, bool allowLan)
{
    std::lock_guard guard(_lock);
    // The networks go into packet-filter rules: nothing else may reach them.
    if (!validServerPort(port) || !IPv4Cidr::parse(wgnet) || (!lan.empty() && !IPv4Cidr::parse(lan))) {
        _log.append(kWgServerTag,
                    "отклонён запуск: порт " + std::to_string(port) + ", сеть «" + wgnet + "», дом «" + lan + "»");
        return "start_failed";
    }
    stop(true);
    if (!portFree(port, PortProtocol::Udp)) {
        _log.append(kWgServerTag, "UDP-порт " + std::to_string(port) + " занят другой программой");
        return "port_busy";
    }
    // The configuration holds the server's and its peers' keys: owner-only.
    if (!writeFileAtomically(_folder.runFd(), kConfigName, config, 0600).empty())
        return "start_failed";
    _nat.apply(wgnet, lan, allowLan);
    std::string error;
    switch (_engine.start(error)) {
    case EngineStart::LaunchFailed:
        _log.append(kWgServerTag, "sing-box не запустился: " + error);
        _nat.clear();
        return "start_failed";
    case EngineStart::DiedAtOnce:
        _log.append(kWgServerTag, "sing-box умер сразу после старта (конфиг? занят порт?)");
        _nat.clear();
        return "start_failed";
    case EngineStart::Running:
        break;
    }
    _wanted = Wanted{port, lan, wgnet, allowLan};
    writeFileAtomically(_folder.runFd(), kMarkerName,
                        std::to_string(port) + "\n" + lan + "\n" + wgnet + "\n" + (allowLan ? "1" : "0"), 0600);
    allowThroughFirewall();
    _engine.watch();
    _log.append(kWgServerTag, "WireGuard-сервер поднят на UDP " + std::to_string(port) + ", сеть " + wgnet + ", дом " +
                                  lan + ", доступ в дом: " + (allowLan ? "true" : "false"));
    return {};
}

void WgServer::stop(bool keepWanted)
{
    std::lock_guard guard(_lock);
    _engine.unwatch();
    _engine.stop();
    _nat.clear();
    if (keepWanted)
        return;
    ::unlinkat(_folder.runFd(), kMarkerName, 0);
    _wanted.reset();
    _log.append(kWgServerTag, "WireGuard-сервер остановлен");
}

std::string WgServer::status()
{
    std::lock_guard guard(_lock);
    return _engine.running() ? "running" : "stopped";
}

std::optional<KeyPair> WgServer::genKeys()
{
    std::string error;
    const auto output = _engine.runToEnd({"generate", "wg-keypair"}, error);
    if (!output) {
        _log.append(kWgServerTag, "wg-keypair: не запустился: " + error);
        return std::nullopt;
    }
    return parseKeyPair(*output, PublicKeyName::Exact);
}

void WgServer::restoreIfWanted()
{
    const auto marker = readFileIn(_folder.runFd(), kMarkerName, 4096);
    if (!marker)
        return;
    const std::vector<std::string> lines = markerLines(*marker);
    if (lines.size() < 4)
        return;
    const auto port = parseRequestInteger(lines[0]);
    if (!port || !validServerPort(*port))
        return;
    const auto config = readFileIn(_folder.runFd(), kConfigName, kMaxStartBytes);
    if (!config)
        return;
    std::lock_guard guard(_lock);
    _log.append(kWgServerTag, "восстановление WireGuard-сервера после старта демона");
    if (!portFree(*port, PortProtocol::Udp)) {
        _log.append(kWgServerTag, "порт занят — добиваем осиротевший sing-box");
        if (!_engine.endLeftover())
            _log.append(kWgServerTag, "порт держит не наш прежний sing-box — его не трогаем");
    }
    start(*config, *port, lines[1], lines[2], lines[3] == "1");
}

void WgServer::monitorTick()
{
    std::lock_guard guard(_lock);
    // A stop or a new start since this tick was due ends this watch.
    if (!_engine.watching())
        return;
    const auto config = readFileIn(_folder.runFd(), kConfigName, kMaxStartBytes);
    if (_engine.running() || !_wanted || !config) {
        _engine.nextTick();
        return;
    }
    _log.append(kWgServerTag, "процесс умер — перезапуск");
    const Wanted again = *_wanted;
    start(*config, again.port, again.lan, again.wgnet, again.allowLan);
}

void WgServer::allowThroughFirewall()
{
    if (::access(_tools.socketfilterfw.c_str(), F_OK) != 0)
        return;
    const std::string singBox = _folder.paths().binDir() + "/sing-box";
    _runner.run(_tools.socketfilterfw, {"--add", singBox});
    _runner.run(_tools.socketfilterfw, {"--unblockapp", singBox});
}

} // namespace orbvane::daemon
