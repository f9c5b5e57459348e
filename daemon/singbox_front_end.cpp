/*
 * Writes a sing-box configuration as JSON text and reads server addresses and the default protocol
 * out of an engine configuration. Each section builder returns text already indented for its
 * depth, and buildSingBoxConfig() joins the sections. Addresses are found by text search, the
 * protocol by a real JSON parse.
 */
#include "daemon/singbox_front_end.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace orbvane::daemon {

namespace {

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        // An unescaped backslash at the end of a text would swallow the closing quote.
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

using Members = std::vector<std::pair<std::string, std::string>>;

// One object, a member a line; values are JSON texts already, laid out for
// the depth given.
std::string object(const Members& members, int depth)
{
    // Members sit one level deeper than the closing brace: depth 1 gives them four blanks and the
    // brace two. The opening brace gets none, since it continues a line already begun.
    const std::string inner(static_cast<std::size_t>(depth + 1) * 2, ' ');
    std::string out = "{\n";
    for (std::size_t i = 0; i < members.size(); ++i)
        out += inner + quoted(members[i].first) + ": " + members[i].second + (i + 1 < members.size() ? ",\n" : "\n");
    return out + std::string(static_cast<std::size_t>(depth) * 2, ' ') + "}";
}

std::string list(const std::vector<std::string>& items, int depth)
{
    // Only an item's first line is indented here, so an object inside must be built for depth + 1,
    // as dnsSection() does with 3 inside 2.
    const std::string inner(static_cast<std::size_t>(depth + 1) * 2, ' ');
    std::string out = "[\n";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += inner + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
    return out + std::string(static_cast<std::size_t>(depth) * 2, ' ') + "]";
}

std::string dnsSection(const std::vector<std::string>& dnsServers)
{
    std::vector<std::string> servers;
    // The index keeps the tags apart: two servers become adblock-dns0 and adblock-dns1. The detour
    // sends their queries through the SOCKS outbound.
    for (std::size_t i = 0; i < dnsServers.size(); ++i)
        servers.push_back(object({{"type", quoted("udp")},
                                  {"tag", quoted("adblock-dns" + std::to_string(i))},
                                  {"server", quoted(dnsServers[i])},
                                  {"detour", quoted("proxy")}},
                                 3));
    if (servers.empty())
        servers.push_back(object({{"type", quoted("udp")},
                                  {"tag", quoted("remote-dns")},
                                  {"server", quoted("1.1.1.1")},
                                  {"detour", quoted("proxy")}},
                                 3));
    return object({{"servers", list(servers, 2)}}, 1);
}

std::string inboundsSection(const std::vector<std::string>& bypassIps)
{
    Members tun{{"type", quoted("tun")},
                {"tag", quoted("tun-in")},
                {"address", jsonStrArray({"172.19.0.1/30"})},
                {"mtu", "1500"},
                {"auto_route", "true"}};
    // A /32 covers exactly one address. auto_route would otherwise lead connections to the servers
    // into the tunnel they are meant to carry.
    if (!bypassIps.empty()) {
        std::vector<std::string> excluded;
        for (const auto& ip : bypassIps)
            excluded.push_back(ip + "/32");
        tun.emplace_back("route_exclude_address", jsonStrArray(excluded));
    }
    tun.emplace_back("strict_route", "false");
    tun.emplace_back("stack", quoted("system"));
    return list({object(tun, 2)}, 1);
}

std::string outboundsSection(std::int64_t socksPort)
{
    // dnsSection() and routeSection() refer to these outbounds by the tags "proxy" and "direct",
    // so a tag can only be renamed in all three places.
    return list({object({{"type", quoted("socks")},
                         {"tag", quoted("proxy")},
                         {"server", quoted("127.0.0.1")},
                         {"server_port", std::to_string(socksPort)},
                         {"version", quoted("5")}},
                        2),
                 object({{"type", quoted("direct")}, {"tag", quoted("direct")}}, 2)},
                1);
}

std::string routeSection(const std::string& splitMode, const std::vector<std::string>& splitProcs, bool blockQuic)
{
    const bool include = splitMode == "include";
    // sing-box takes the first rule that matches, so the order counts. Port 53 comes first, which
    // hijacks DNS for split programs as well.
    std::vector<std::string> rules{object({{"action", quoted("hijack-dns")}, {"port", "53"}}, 3)};
    // Stands before the process rules, so UDP to port 443 is rejected whatever the split says.
    if (blockQuic)
        rules.push_back(object({{"network", quoted("udp")}, {"port", "443"}, {"action", quoted("reject")}}, 3));
    // The engines and the daemon never loop back into the tunnel.
    rules.push_back(object(
        {{"process_name", jsonStrArray({"xray", "sing-box", "orbvane-helper"})}, {"outbound", quoted("direct")}}, 3));
    // In "include" mode the listed programs go to proxy and the final outbound is direct; in
    // "exclude" mode it is the reverse. An empty list adds no rule, so with "include" whatever no
    // earlier rule caught goes direct. The engines' rule comes earlier, so listing xray here
    // cannot draw it into the tunnel.
    if (!splitProcs.empty() && (include || splitMode == "exclude"))
        rules.push_back(object(
            {{"process_name", jsonStrArray(splitProcs)}, {"outbound", quoted(include ? "proxy" : "direct")}}, 3));
    return object(
        {{"auto_detect_interface", "true"}, {"rules", list(rules, 2)}, {"final", quoted(include ? "direct" : "proxy")}},
        1);
}

bool isDottedQuad(const std::string& text)
{
    int pieces = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t dot = text.find('.', from);
        const std::string piece = text.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        // Leading zeros are allowed, so compare without converting.
        const std::size_t significant = piece.find_first_not_of('0');
        // Four significant digits are enough to show a value above 255, and the cut keeps stoul
        // from overflowing on a long piece. "0255" passes as 255, "256" fails, and a piece of
        // zeros has no significant digit and passes.
        if (significant != std::string::npos && std::stoul(piece.substr(significant).substr(0, 4)) > 255)
            return false;
        ++pieces;
        // Pieces are counted only at the end: "1.2.3" fails with three, while "1.2.3.4." fails
        // earlier at its empty last piece.
        if (dot == std::string::npos)
            return pieces == 4;
        from = dot + 1;
    }
}

// Gathers the quoted values that follow needle. out is shared by all passes, so an address found
// by an earlier pass is not added again.
void collectPass(const std::string& config, const std::string& needle, bool cutPort, std::vector<std::string>& out)
{
    std::size_t at = config.find(needle);
    while (at != std::string::npos) {
        const std::size_t from = at + needle.size();
        const std::size_t close = config.find('"', from);
        if (close == std::string::npos)
            return;
        std::string value = config.substr(from, close - from);
        if (const std::size_t colon = value.rfind(':'); cutPort && colon != std::string::npos)
            value.resize(colon);
        if (isDottedQuad(value) && std::find(out.begin(), out.end(), value) == out.end())
            out.push_back(value);
        // The search resumes behind the closing quote, so nothing inside the value is taken for
        // another member.
        at = config.find(needle, close + 1);
    }
}

std::optional<std::string> textMember(const nlohmann::json& object, const char* name)
{
    // The type is checked before get(), which would throw on a number; a missing member and one
    // that is no text both give nothing.
    const auto member = object.find(name);
    if (member == object.end() || !member->is_string())
        return std::nullopt;
    return member->get<std::string>();
}

} // namespace

std::string jsonStrArray(const std::vector<std::string>& items)
{
    // Stays on one line, so unlike list() it needs no depth and fits anywhere.
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + quoted(items[i]);
    return out + "]";
}

std::string buildSingBoxConfig(std::int64_t socksPort, const std::vector<std::string>& dnsServers,
                               const std::string& splitMode, const std::vector<std::string>& splitProcs,
                               const std::vector<std::string>& bypassIps, bool blockQuic)
{
    return object({{"log", object({{"level", quoted("warn")}, {"timestamp", "true"}}, 1)},
                   {"dns", dnsSection(dnsServers)},
                   {"inbounds", inboundsSection(bypassIps)},
                   {"outbounds", outboundsSection(socksPort)},
                   {"route", routeSection(splitMode, splitProcs, blockQuic)}},
                  0) +
           "\n";
}

std::vector<std::string> extractServerIps(const std::string& config)
{
    std::vector<std::string> out;
    // Each name is searched with and without a blank after the colon; other spacing is not
    // matched. Endpoints come first in the result, whatever their place in the text. An "address"
    // value that carries a port keeps it and so fails the dotted-quad test.
    collectPass(config, "\"endpoint\": \"", true, out);
    collectPass(config, "\"endpoint\":\"", true, out);
    collectPass(config, "\"address\": \"", false, out);
    collectPass(config, "\"address\":\"", false, out);
    return out;
}

std::optional<std::string> extractDefaultProtocol(const std::string& config)
{
    // The last argument turns exceptions off: broken text gives a discarded value, which fails the
    // object check.
    const auto root = nlohmann::json::parse(config, nullptr, false);
    if (!root.is_object())
        return std::nullopt;
    const auto outbounds = root.find("outbounds");
    // all_of is true for an empty array, so emptiness is tested separately to protect front()
    // below.
    if (outbounds == root.end() || !outbounds->is_array() || outbounds->empty() ||
        !std::all_of(outbounds->begin(), outbounds->end(), [](const auto& o) { return o.is_object(); }))
        return std::nullopt;
    // The member holds an id: "7" selects the outbound tagged "srv-7". An outbound without a text
    // tag compares unequal and is passed over.
    if (const auto id = textMember(root, "_meta_default_server")) {
        const auto tagged = std::find_if(outbounds->begin(), outbounds->end(),
                                         [&](const auto& o) { return textMember(o, "tag") == "srv-" + *id; });
        if (tagged != outbounds->end())
            if (auto protocol = textMember(*tagged, "protocol"))
                return protocol;
    }
    // Also reached when the id matches no outbound or the matching one has no text protocol.
    return textMember(outbounds->front(), "protocol");
}

} // namespace orbvane::daemon
