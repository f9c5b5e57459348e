/*
 * Answers the daemon's requests as text: the table row found for a payload decides whether the
 * connection becomes the controller and which handler runs. Handlers translate between the
 * request's text and the tunnel, the boot VPN or one of the own servers, and give back "OK\n" plus
 * any data or "ERR\n" plus a reason. The controller's connection number is the only state that
 * changes here, under its own lock; connectionEnded() compares against it to decide whether the
 * boot VPN is told.
 */
#include "daemon/daemon_commands.h"

#include "daemon/boot_vpn.h"
#include "daemon/self_server.h"
#include "daemon/start_request.h"
#include "daemon/tunnel.h"
#include "daemon/wg_server.h"

namespace orbvane::daemon {

namespace {

// An empty reason means success, so what a start() or setEnabled() call returns can be passed
// straight in.
std::string reply(const std::string& reason)
{
    return reason.empty() ? "OK\n" : "ERR\n" + reason;
}

std::string keysReply(const std::optional<KeyPair>& keys)
{
    // The two keys are told apart only by their order, private first.
    return keys ? "OK\n" + keys->privateKey + "\n" + keys->publicKey : reply("keygen_failed");
}

std::string joinedLines(const std::vector<std::string>& lines)
{
    std::string out;
    // The separator goes before every line but the first, so "a" and "b" give "a\nb" with no
    // trailing newline, and an empty log gives an empty string.
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += (i ? "\n" : "") + lines[i];
    return out;
}

} // namespace

DaemonCommands::DaemonCommands(Tunnel& tunnel, BootVpn& bootVpn, OwnServers servers)
    : _tunnel(tunnel), _bootVpn(bootVpn), _servers(servers)
{
}

std::string DaemonCommands::dispatch(int connection, const std::string& payload)
{
    const CommandRoute* route = findCommandRoute(payload);
    if (!route)
        return reply("unknown command");
    // Control passes before the handler runs, so the connection keeps it even when its command
    // then fails.
    if (route->takesControl)
        becomeController(connection);
    return (this->*route->handler)({connection, payload});
}

void DaemonCommands::connectionEnded(int connection)
{
    {
        std::lock_guard guard(_controlLock);
        if (_controller != connection)
            return;
        // -1 stands for no controller, so a second call for the same connection stops at the check
        // above.
        _controller = -1;
    }
    // Called with _controlLock released, as that lock is never held together with another.
    _bootVpn.clientDisconnected();
}

void DaemonCommands::becomeController(int connection)
{
    std::lock_guard guard(_controlLock);
    _controller = connection;
}

std::string DaemonCommands::start(const CommandRequest& request)
{
    return reply(_bootVpn.start(request.payload));
}

std::string DaemonCommands::bootVpnGet(const CommandRequest&)
{
    return "OK\n" + _bootVpn.settings();
}

std::string DaemonCommands::bootVpnSet(const CommandRequest& request)
{
    const std::string& payload = request.payload;
    const std::string_view first = requestFirstLine(payload);
    // first must point into payload for this subtraction to hold; end is then the offset just past
    // the first line. For "CMD\n1" end is 3 and the value is "1". Without a newline end equals the
    // size, and the empty value is refused; "1\n" is refused too, as the match is exact.
    const std::size_t end = static_cast<std::size_t>(first.data() - payload.data()) + first.size();
    const std::string value = end < payload.size() ? payload.substr(end + 1) : std::string();
    if (value != "1" && value != "0")
        return reply("invalid_boot_option");
    return reply(_bootVpn.setEnabled(value == "1"));
}

std::string DaemonCommands::stop(const CommandRequest&)
{
    _bootVpn.stop();
    return reply({});
}

std::string DaemonCommands::status(const CommandRequest& request)
{
    // Only the app's exact attach frame takes control; a plain STATUS is a
    // question anyone may ask.
    if (request.payload == "STATUS\nATTACH=1")
        becomeController(request.connection);
    return "OK\n" + _tunnel.currentStatus();
}

std::string DaemonCommands::getLogs(const CommandRequest&)
{
    return "OK\n" + joinedLines(_tunnel.allLogs());
}

std::string DaemonCommands::clearLogs(const CommandRequest&)
{
    _tunnel.clearLogs();
    return reply({});
}

std::string DaemonCommands::xrayVersion(const CommandRequest& request)
{
    // A client that leaves ends the query, so its place is free at once.
    return "OK\n" + _tunnel.xrayVersion(request.connection);
}

// A request whose configuration part is malformed or too large changes
// nothing: it is refused before the running server is touched.
std::string DaemonCommands::wgStart(const CommandRequest& request)
{
    if (!validConfigPart(request.payload))
        return reply("start_failed");
    const StartReq req = parseStart(request.payload);
    return reply(_servers.wireGuard.start(req.config, req.port, req.lan, req.wgnet, req.allowLan));
}

std::string DaemonCommands::wgStop(const CommandRequest&)
{
    _servers.wireGuard.stop();
    return reply({});
}

std::string DaemonCommands::wgStatus(const CommandRequest&)
{
    return "OK\n" + _servers.wireGuard.status();
}

// As with XRAYVERSION, a client that leaves ends the key command.
std::string DaemonCommands::wgKeys(const CommandRequest& request)
{
    return keysReply(_servers.wireGuard.genKeys(request.connection));
}

std::string DaemonCommands::srvStart(const CommandRequest& request)
{
    // Checked before parsing, as in wgStart(), so a refused request leaves a running proxy as it
    // is.
    if (!validConfigPart(request.payload))
        return reply("start_failed");
    const StartReq req = parseStart(request.payload);
    return reply(_servers.proxy.start(req.config, req.port));
}

std::string DaemonCommands::srvStop(const CommandRequest&)
{
    _servers.proxy.stop();
    return reply({});
}

std::string DaemonCommands::srvStatus(const CommandRequest&)
{
    return "OK\n" + _servers.proxy.status();
}

std::string DaemonCommands::genKeys(const CommandRequest& request)
{
    return keysReply(_servers.proxy.genKeys(request.connection));
}

} // namespace orbvane::daemon
