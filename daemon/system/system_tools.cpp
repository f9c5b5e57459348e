#include "daemon/system/system_tools.h"

namespace orbvane::daemon {

namespace {

std::string inDir(const std::string& dir, const std::string& path)
{
    return dir + "/" + path.substr(path.rfind('/') + 1);
}

} // namespace

SystemTools SystemTools::fromDir(const std::string& dir)
{
    SystemTools tools;
    tools.route = inDir(dir, tools.route);
    tools.sysctl = inDir(dir, tools.sysctl);
    tools.ip = inDir(dir, tools.ip);
    tools.ping = inDir(dir, tools.ping);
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

} // namespace orbvane::daemon
