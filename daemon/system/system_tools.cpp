/*
 * Builds the command lines for routes, neighbour lookups and pings in the form the chosen platform
 * takes, without running them. The caller runs the returned ToolCall and, after a lookup, matches
 * the printed text against neighbourPattern for the same interface.
 */
#include "daemon/system/system_tools.h"

#include <string_view>

namespace orbvane::daemon {

namespace {

std::string inDir(const std::string& dir, const std::string& path)
{
    // "/sbin/route" with dir "/tmp/t" becomes "/tmp/t/route".
    return dir + "/" + path.substr(path.rfind('/') + 1);
}

} // namespace

SystemTools SystemTools::fromDir(const std::string& dir)
{
    // platform keeps its default, Linux, until the caller sets it.
    SystemTools tools;
    tools.route = inDir(dir, tools.route);
    tools.sysctl = inDir(dir, tools.sysctl);
    tools.ip = inDir(dir, tools.ip);
    tools.ping = inDir(dir, tools.ping);
    tools.arp = inDir(dir, tools.arp);
    tools.pfctl = inDir(dir, tools.pfctl);
    tools.nft = inDir(dir, tools.nft);
    tools.socketfilterfw = inDir(dir, tools.socketfilterfw);
    return tools;
}

ToolCall SystemTools::addTunRoute(const std::string& cidr, const std::string& tun) const
{
    if (platform == Platform::MacOS)
        return {route, {"-n", "add", "-net", cidr, "-interface", tun}};
    // replace, not add: a route left by a daemon that died is taken over.
    return {ip, {"-4", "route", "replace", cidr, "dev", tun}};
}

ToolCall SystemTools::deleteTunRoute(const std::string& cidr, const std::string& tun) const
{
    if (platform == Platform::MacOS)
        return {route, {"-n", "delete", "-net", cidr}};
    return {ip, {"-4", "route", "del", cidr, "dev", tun}};
}

ToolCall SystemTools::neighbourLookup(const std::string& gateway, const std::string& interfaceName) const
{
    if (platform == Platform::MacOS)
        return {arp, {"-n", gateway}};
    return {ip, {"neigh", "show", gateway, "dev", interfaceName}};
}

std::string SystemTools::neighbourPattern(const std::string& interfaceName) const
{
    const std::string mac = "([0-9a-fA-F]{2}(?::[0-9a-fA-F]{2}){5})";
    if (platform == Platform::Linux)
        return "\\blladdr\\s+" + mac + "\\b";
    // The name goes into a regular expression, so its special characters are escaped: "en.1"
    // becomes "en\.1".
    std::string escaped;
    for (const char c : interfaceName) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
            escaped += '\\';
        escaped += c;
    }
    // The closing \b keeps a pattern for en1 from matching a line about en10.
    return "\\b[aA][tT]\\s+" + mac + "\\s+[oO][nN]\\s+" + escaped + "\\b";
}

ToolCall SystemTools::neighbourFill(const std::string& source, const std::string& gateway) const
{
    // -W counts milliseconds on macOS and seconds on Linux, so both forms wait one second.
    if (platform == Platform::MacOS)
        return {ping, {"-n", "-c", "1", "-S", source, "-W", "1000", gateway}};
    return {ping, {"-n", "-c", "1", "-I", source, "-W", "1", gateway}};
}

} // namespace orbvane::daemon
