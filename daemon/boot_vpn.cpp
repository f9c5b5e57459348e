/*
 * Holds the last accepted START frame and decides when the tunnel runs from it. Frames arrive
 * through start or, when the object is built, from the stored profile; the timer then calls tick,
 * which restarts a tunnel that is down while the boot VPN is enabled and not paused. _lock guards
 * the frame and both flags, and since it is not recursive, the helpers called under it do not take
 * it.
 */
#include "daemon/boot_vpn.h"

#include "daemon/atomic_write.h"
#include "daemon/framing.h"
#include "daemon/start_request.h"
#include "daemon/tunnel.h"

#include <cerrno>
#include <fstream>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace orbvane::daemon {

namespace {

TunnelStart tunnelStartFrom(const std::string& frame)
{
    const StartReq req = parseStart(frame);
    return {req.config, req.port, req.dns, req.splitMode, req.split, req.engine, req.homeLanProbe};
}

// Makes each level in turn: for "run/boot" first "run", then "run/boot". Levels that exist are
// accepted, but the last one has to be a real folder, not a link, and is set to 0700.
bool makeOwnerOnlyDir(const std::string& dir)
{
    std::string partial;
    std::size_t from = 0;
    while (from <= dir.size()) {
        const std::size_t slash = dir.find('/', from);
        partial = dir.substr(0, slash == std::string::npos ? dir.size() : slash);
        if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
        from = slash + 1;
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return ::chmod(dir.c_str(), 0700) == 0;
}

} // namespace

BootVpn::BootVpn(DaemonPaths paths, Tunnel& tunnel, Scheduler& scheduler, std::chrono::milliseconds retryInterval)
    : _paths(std::move(paths)), _tunnel(tunnel), _retryInterval(retryInterval), _retry(scheduler)
{
    load();
}

std::string BootVpn::profilePath() const
{
    return _paths.bootDir() + "/vpn-start";
}

// Runs in the constructor, before the timer can start, and so needs no lock. An unreadable,
// oversized or invalid profile leaves the boot VPN disabled.
void BootVpn::load()
{
    std::ifstream in(profilePath(), std::ios::binary);
    if (!in)
        return;
    std::string text;
    char buffer[65536];
    // The last, short chunk makes read fail, so gcount is checked too: a 100-byte file fails the
    // first read with 100 bytes to append.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxStartBytes)
            return;
    }
    if (in.bad() || !isValidUtf8(text) || !validStart(text))
        return;
    _last = std::move(text);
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
    // Scheduled after the tick has returned, so the interval counts from its end and a slow start
    // does not make ticks overlap.
    _retry.schedule(_retryInterval, [this] { timerTick(); });
}

void BootVpn::tick()
{
    std::lock_guard guard(_lock);
    if (!_enabled || _paused)
        return;
    const std::string status = _tunnel.currentStatus();
    // Other states are left alone, so a tunnel that is still coming up is not started again.
    if (status != "disconnected" && status != "error")
        return;
    const std::string error = _tunnel.start(tunnelStartFrom(_last));
    _tunnel.appendLog("helper", error.empty() ? "boot VPN: started" : "boot VPN: retry after failure");
}

std::string BootVpn::save(const std::optional<std::string>& frame)
{
    const std::string path = profilePath();
    if (!frame) {
        // A profile that is already gone counts as removed, so disabling twice succeeds.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return "boot_profile_write_failed";
        return {};
    }
    if (!makeOwnerOnlyDir(_paths.bootDir()))
        return "boot_profile_write_failed";
    if (!writeFileAtomically(path, *frame, 0600).empty())
        return "boot_profile_write_failed";
    return {};
}

std::string BootVpn::start(const std::string& frame)
{
    std::lock_guard guard(_lock);
    if (!validStart(frame))
        return "invalid_boot_profile";
    if (_enabled) {
        // Saved before anything else changes: if the write fails, the old frame, the pause and the
        // tunnel stay as they were.
        if (std::string error = save(frame); !error.empty())
            return error;
    }
    _paused = false;
    // Remembered before the tunnel's result is known, so while the boot VPN is enabled the timer
    // retries a failed start.
    _last = frame;
    return _tunnel.start(tunnelStartFrom(frame));
}

std::string BootVpn::setEnabled(bool on)
{
    std::lock_guard guard(_lock);
    if (on && _last.empty())
        return "connect_before_enabling_boot_vpn";
    // Disabling deletes the stored profile but keeps _last, so it can be enabled again without a
    // new START.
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
    // The pause lives in memory only; a profile left on disk starts the tunnel again after a
    // daemon restart.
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
