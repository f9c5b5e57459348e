/*
 * Gives WireGuard clients a way out through NAT by loading an nftables script. apply() turns
 * forwarding on, finds the outgoing interface and feeds the text from nftRules to nft; clear()
 * deletes the table and puts forwarding back.
 */
#include "daemon/system/nft_nat_routing.h"

#include "daemon/framing.h"
#include "daemon/system/command_runner.h"

#include <sstream>

namespace orbvane::daemon {

// sysctl is read from _tools because tools has been moved from by then, so _tools must stay
// declared before _forwarding.
NftNatRouting::NftNatRouting(CommandRunner& runner, SystemTools tools, int runFd)
    : _runner(runner), _tools(std::move(tools)), _forwarding(runner, _tools.sysctl, "net.ipv4.ip_forward", runFd)
{
}

std::string NftNatRouting::defaultInterface()
{
    const CommandResult result = _runner.run(_tools.ip, {"-4", "route", "show", "default"});
    if (!result.started || !isValidUtf8(result.output))
        return "en0";
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            std::string device;
            // The name goes into the script between quotation marks.
            if (word == "dev" && words >> device && device.find_first_of("\"\\") == std::string::npos)
                return device;
        }
    }
    return "en0";
}

std::string NftNatRouting::apply(const std::string& wgnet, const std::string& lan, bool allowLan)
{
    _forwarding.turnOn();
    return toolFailure("nft", _runner.run(_tools.nft, {"-f", "-"}, nftRules(wgnet, lan, allowLan, defaultInterface())));
}

void NftNatRouting::clear()
{
    // The result is ignored, so forwarding is restored even when there was no table to delete.
    _runner.run(_tools.nft, {"delete", "table", "ip", kTable});
    _forwarding.restore();
}

std::string nftRules(const std::string& wgnet, const std::string& lan, bool allowLan, const std::string& iface)
{
    const std::string table = std::string("ip ") + NftNatRouting::kTable;
    // Declared, deleted and made again in one transaction: whatever an
    // earlier start left is replaced, never added to.
    std::string script = "table " + table + "\ndelete table " + table + "\ntable " + table + " {\n";
    script += "\tchain postrouting {\n\t\ttype nat hook postrouting priority srcnat; policy accept;\n";
    script += "\t\tip saddr " + wgnet + (lan.empty() ? "" : " ip daddr != " + lan) + " oifname \"" + iface +
              "\" masquerade\n\t}\n";
    if (!lan.empty() && !allowLan) {
        script += "\tchain forward {\n\t\ttype filter hook forward priority filter; policy accept;\n";
        script += "\t\tip saddr " + wgnet + " ip daddr " + lan + " drop\n\t}\n";
    }
    return script + "}\n";
}

} // namespace orbvane::daemon
