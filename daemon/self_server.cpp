/*
 * Runs Xray as one kind of OwnServer: a profile names its command line, files and log texts, and
 * start() puts the inherited steps in order. Checks that can refuse a request come first;
 * stopping, the port test, writing and launching follow. The marker overrides turn a stored port
 * back into such a start.
 */
#include "daemon/self_server.h"

#include "daemon/start_request.h"
#include "daemon/support_folder.h"
#include "daemon/trimmed_text.h"

namespace orbvane::daemon {

namespace {

OwnServerProfile xrayProfile(const DaemonPaths& paths)
{
    const std::string bin = paths.binDir();
    // The path after "-c" must end in the same name as configName, so both use kConfigName.
    return {.launch = {"xray",
                       {"-c", paths.dataDir() + "/" + SelfServer::kConfigName},
                       "selfserver",
                       {"xray.location.asset=" + bin, "XRAY_LOCATION_ASSET=" + bin}},
            .family = EngineFamily::Xray,
            .configName = SelfServer::kConfigName,
            .markerName = SelfServer::kMarkerName,
            .recordName = SelfServer::kRecordName,
            .protocol = PortProtocol::Tcp,
            .keyArgs = {"x25519"},
            .publicKeyName = PublicKeyName::Containing,
            .diedAtOnceLine = "xray умер сразу после старта (конфиг?)",
            .restoringLine = "восстановление сервера после старта демона",
            .stoppedLine = "сервер остановлен"};
}

} // namespace

SelfServer::SelfServer(const SupportFolder& folder, DaemonLog& log, CommandRunner& runner, SystemTools tools,
                       Scheduler& scheduler, OwnServerTimings timings)
    : OwnServer(folder, log, runner, std::move(tools), scheduler, timings, xrayProfile(folder.paths()))
{
}

SelfServer::~SelfServer()
{
    // Ended here while this class's overrides still exist; during the base destructor a virtual
    // call no longer reaches them.
    endSupervision();
}

std::string SelfServer::start(const std::string& config, std::int64_t port)
{
    std::lock_guard guard(lock());
    if (!validServerPort(port)) {
        log("порт " + std::to_string(port) + " вне диапазона 1–65535");
        return "start_failed";
    }
    // Refused before the running server is touched.
    const std::optional<std::string> engineConfig = confined(config);
    if (!engineConfig)
        return "config_refused";
    // Stopped before the port test, or the running server would make its own port look busy. A
    // failure after this point does not bring the former server back.
    stop(true);
    if (!portFree(port, PortProtocol::Tcp)) {
        log("порт " + std::to_string(port) + " занят другой программой");
        return "port_busy";
    }
    if (!writeConfig(*engineConfig))
        return "start_failed";
    if (std::string failed = launch(std::to_string(port)); !failed.empty())
        return failed;
    log("сервер поднят на порту " + std::to_string(port));
    return {};
}

std::optional<std::int64_t> SelfServer::markerPort(const std::string& marker) const
{
    const std::string text(trimmedText(marker));
    // The range is not checked here; start() does that.
    return text.empty() ? std::nullopt : parseRequestInteger(text);
}

void SelfServer::startFromMarker(const std::string& config, const std::string& marker)
{
    if (const auto port = markerPort(marker))
        start(config, *port);
}

} // namespace orbvane::daemon
