#include "daemon/boot_vpn.h"

#include "daemon/folder_files.h"
#include "daemon/framing.h"
#include "daemon/start_request.h"
#include "daemon/support_folder.h"
#include "daemon/tunnel.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace orbvane::daemon {

namespace {

TunnelStart tunnelStartFrom(const std::string& frame)
{
    const StartReq req = parseStart(frame);
    return {req.config, req.port, req.dns, req.splitMode, req.split, req.engine, req.homeLanProbe};
}

constexpr const char* kProfileName = "vpn-start";

} // namespace

BootVpn::BootVpn(const SupportFolder& folder, Tunnel& tunnel, Scheduler& scheduler,
                 std::chrono::milliseconds retryInterval)
    : _folder(folder), _tunnel(tunnel), _retryInterval(retryInterval), _retry(scheduler)
{
    load();
}

std::string BootVpn::profilePath() const
{
    return _folder.paths().bootDir() + "/" + kProfileName;
}

void BootVpn::load()
{
    std::string error;
    const UniqueFd boot = _folder.bootFolder(false, error);
    if (!boot)
        return;
    auto text = readFileIn(boot.get(), kProfileName, kMaxStartBytes);
    if (!text || !isValidUtf8(*text) || !validStart(*text))
        return;
    _last = std::move(*text);
    _enabled = true;
}

void BootVpn::startTimer()
{
    if (std::exchange(_timerStarted, true))
        return;
    _retry.schedule(std::chrono::milliseconds(0), [this] { timerTick(); });
}

void BootVpn::timerTick()
{
    tick();
    _retry.schedule(_retryInterval, [this] { timerTick(); });
}

void BootVpn::tick()
{
    std::lock_guard guard(_lock);
    if (!_enabled || _paused)
        return;
    const std::string status = _tunnel.currentStatus();
    if (status != "disconnected" && status != "error")
        return;
    const std::string error = _tunnel.start(tunnelStartFrom(_last));
    _tunnel.appendLog("helper", error.empty() ? "boot VPN: started" : "boot VPN: retry after failure");
}

std::string BootVpn::save(const std::optional<std::string>& frame)
{
    std::string error;
    if (!frame) {
        if (::faccessat(_folder.runFd(), "boot", F_OK, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            return {};
        const UniqueFd boot = _folder.bootFolder(false, error);
        if (!boot || (::unlinkat(boot.get(), kProfileName, 0) != 0 && errno != ENOENT))
            return "boot_profile_write_failed";
        return {};
    }
    const UniqueFd boot = _folder.bootFolder(true, error);
    if (!boot || !writeFileAtomically(boot.get(), kProfileName, *frame, 0600).empty())
        return "boot_profile_write_failed";
    return {};
}

std::string BootVpn::start(const std::string& frame)
{
    std::lock_guard guard(_lock);
    if (!validStart(frame))
        return "invalid_boot_profile";
    if (_enabled) {
        if (std::string error = save(frame); !error.empty())
            return error;
    }
    _paused = false;
    _last = frame;
    return _tunnel.start(tunnelStartFrom(frame));
}

std::string BootVpn::setEnabled(bool on)
{
    std::lock_guard guard(_lock);
    if (on && _last.empty())
        return "connect_before_enabling_boot_vpn";
    std::string error = on ? save(_last) : save(std::nullopt);
    if (error.empty()) {
        _enabled = on;
        if (on)
            _paused = false;
    }
    return error;
}

std::string BootVpn::settings()
{
    std::lock_guard guard(_lock);
    std::string owner;
    std::size_t from = 0;
    while (from < _last.size()) {
        std::size_t feed = _last.find('\n', from);
        if (feed == std::string::npos)
            feed = _last.size();
        const std::string_view line(_last.data() + from, feed - from);
        // Lines of the configuration text are not fields.
        if (line.rfind("CONFIG=", 0) == 0)
            break;
        if (line.rfind("OWNER=", 0) == 0) {
            owner = std::string(line.substr(6));
            break;
        }
        from = feed + 1;
    }
    return std::string(_enabled ? "1" : "0") + "\n" + owner;
}

void BootVpn::stop()
{
    std::lock_guard guard(_lock);
    _paused = true;
    _tunnel.stop("команда STOP от UI");
}

void BootVpn::clientDisconnected()
{
    std::lock_guard guard(_lock);
    if (!_enabled)
        _tunnel.stop("обрыв соединения UI-контроллера");
}

} // namespace orbvane::daemon
