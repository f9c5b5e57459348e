#include "daemon/self_server.h"

#include "daemon/daemon_log.h"
#include "daemon/folder_files.h"
#include "daemon/port_check.h"
#include "daemon/start_request.h"
#include "daemon/support_folder.h"
#include "daemon/system/command_runner.h"
#include "daemon/trimmed_text.h"

#include <unistd.h>

namespace orbvane::daemon {

namespace {

constexpr const char* kSelfServerTag = "selfserver";

EngineLaunch xrayLaunch(const DaemonPaths& paths)
{
    const std::string bin = paths.binDir();
    return {"xray",
            {"-c", paths.dataDir() + "/" + SelfServer::kConfigName},
            kSelfServerTag,
            {"xray.location.asset=" + bin, "XRAY_LOCATION_ASSET=" + bin}};
}

} // namespace

SelfServer::SelfServer(const SupportFolder& folder, DaemonLog& log, CommandRunner& runner, SystemTools tools,
                       Scheduler& scheduler, OwnServerTimings timings)
    : _folder(folder), _log(log), _runner(runner), _tools(std::move(tools)),
      _engine(folder, log, scheduler, xrayLaunch(folder.paths()), kRecordName, timings, [this] { monitorTick(); })
{
}

std::string SelfServer::start(const std::string& config, std::int64_t port)
{
    std::lock_guard guard(_lock);
    if (!validServerPort(port)) {
        _log.append(kSelfServerTag, "порт " + std::to_string(port) + " вне диапазона 1–65535");
        return "start_failed";
    }
    stop(true);
    if (!portFree(port, PortProtocol::Tcp)) {
        _log.append(kSelfServerTag, "порт " + std::to_string(port) + " занят другой программой");
        return "port_busy";
    }
    // The configuration holds the server's private key: owner-only.
    if (!writeFileAtomically(_folder.runFd(), kConfigName, config, 0600).empty())
        return "start_failed";
    std::string error;
    switch (_engine.start(error)) {
    case EngineStart::LaunchFailed:
        _log.append(kSelfServerTag, "xray не запустился: " + error);
        return "start_failed";
    case EngineStart::DiedAtOnce:
        _log.append(kSelfServerTag, "xray умер сразу после старта (конфиг?)");
        return "start_failed";
    case EngineStart::Running:
        break;
    }
    _wantedPort = port;
    writeFileAtomically(_folder.runFd(), kMarkerName, std::to_string(port), 0600);
    allowThroughFirewall();
    _engine.watch();
    _log.append(kSelfServerTag, "сервер поднят на порту " + std::to_string(port));
    return {};
}

void SelfServer::stop(bool keepWanted)
{
    std::lock_guard guard(_lock);
    _engine.unwatch();
    _engine.stop();
    if (keepWanted)
        return;
    ::unlinkat(_folder.runFd(), kMarkerName, 0);
    _wantedPort = 0;
    _log.append(kSelfServerTag, "сервер остановлен");
}

std::string SelfServer::status()
{
    std::lock_guard guard(_lock);
    return _engine.running() ? "running" : "stopped";
}

std::optional<KeyPair> SelfServer::genKeys()
{
    std::string error;
    const auto output = _engine.runToEnd({"x25519"}, error);
    if (!output) {
        _log.append(kSelfServerTag, "x25519: не запустился: " + error);
        return std::nullopt;
    }
    return parseKeyPair(*output, PublicKeyName::Containing);
}

void SelfServer::restoreIfWanted()
{
    const auto marker = readFileIn(_folder.runFd(), kMarkerName, 4096);
    if (!marker)
        return;
    const std::string text(trimmedText(*marker));
    const auto port = text.empty() ? std::nullopt : parseRequestInteger(text);
    if (!port || !validServerPort(*port))
        return;
    const auto config = readFileIn(_folder.runFd(), kConfigName, kMaxStartBytes);
    if (!config)
        return;
    std::lock_guard guard(_lock);
    _log.append(kSelfServerTag, "восстановление сервера после старта демона");
    if (!portFree(*port, PortProtocol::Tcp)) {
        _log.append(kSelfServerTag, "порт занят — добиваем осиротевший xray");
        if (!_engine.endLeftover())
            _log.append(kSelfServerTag, "порт держит не наш прежний xray — его не трогаем");
    }
    start(*config, *port);
}

void SelfServer::monitorTick()
{
    std::lock_guard guard(_lock);
    // A stop or a new start since this tick was due ends this watch.
    if (!_engine.watching())
        return;
    const auto config = readFileIn(_folder.runFd(), kConfigName, kMaxStartBytes);
    if (_engine.running() || _wantedPort <= 0 || !config) {
        _engine.nextTick();
        return;
    }
    _log.append(kSelfServerTag, "процесс умер — перезапуск");
    start(*config, _wantedPort);
}

void SelfServer::allowThroughFirewall()
{
    if (::access(_tools.socketfilterfw.c_str(), F_OK) != 0)
        return;
    const std::string xray = _folder.paths().binDir() + "/xray";
    _runner.run(_tools.socketfilterfw, {"--add", xray});
    _runner.run(_tools.socketfilterfw, {"--unblockapp", xray});
}

} // namespace orbvane::daemon
