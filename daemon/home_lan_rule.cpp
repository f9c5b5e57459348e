/*
 * Finds the home-LAN rule by its position, directly before the LAN-bypass rule, and reads or
 * changes it. Each public method parses the text anew through locate, and must check its failure
 * before it touches the rule. The two readers turn any failure into an empty result, while
 * switchedToDirect passes the reason on.
 */
#include "daemon/home_lan_rule.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace orbvane::daemon {

namespace {

using json = nlohmann::ordered_json;

// An empty array passes, as there is no element to object to.
bool isTextList(const json& value)
{
    return value.is_array() && std::all_of(value.begin(), value.end(), [](const json& v) { return v.is_string(); });
}

// The four ranges may stand in any order and among others, but each must be written exactly as
// here, since texts are compared, not networks.
bool isLanBypass(const json& rule)
{
    static const char* const ranges[] = {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "169.254.0.0/16"};
    const auto outbound = rule.find("outbound");
    const auto cidrs = rule.find("ip_cidr");
    if (outbound == rule.end() || *outbound != "direct" || cidrs == rule.end() || !isTextList(*cidrs))
        return false;
    return std::all_of(std::begin(ranges), std::end(ranges), [&](const char* range) {
        return std::find(cidrs->begin(), cidrs->end(), range) != cidrs->end();
    });
}

// The parsed configuration and the index of the home-LAN rule in its rules.
struct Located {
    json root;
    std::optional<HomeLanRule::Failure> failure;
    // Meaningful only while failure is empty.
    std::size_t index = 0;
};

Located locate(const std::string& config)
{
    Located out;
    // With exceptions off, malformed text gives a discarded value, which is no object and so ends
    // as Unreadable below.
    out.root = json::parse(config, nullptr, false);
    const auto route = out.root.is_object() ? out.root.find("route") : out.root.end();
    if (route == out.root.end() || !route->is_object()) {
        out.failure = HomeLanRule::Failure::Unreadable;
        return out;
    }
    const auto rules = route->find("rules");
    if (rules == route->end() || !rules->is_array() ||
        !std::all_of(rules->begin(), rules->end(), [](const json& r) { return r.is_object(); })) {
        out.failure = HomeLanRule::Failure::Unreadable;
        return out;
    }
    const auto bypass = std::find_if(rules->begin(), rules->end(), isLanBypass);
    // A bypass rule in first place has nothing before it, and the subtraction below would wrap;
    // one at position 3 gives index 2.
    if (bypass == rules->end() || bypass == rules->begin()) {
        out.failure = HomeLanRule::Failure::NotFound;
        return out;
    }
    out.index = static_cast<std::size_t>(bypass - rules->begin()) - 1;
    return out;
}

// Call only after locate succeeded: the const lookups need keys and index to exist. The reference
// points into located, which must outlive it.
const json& homeRule(const Located& located)
{
    return located.root["route"]["rules"][located.index];
}

} // namespace

std::vector<std::string> HomeLanRule::cidrTexts(const std::string& config)
{
    const Located located = locate(config);
    if (located.failure)
        return {};
    const json& rule = homeRule(located);
    const auto cidrs = rule.find("ip_cidr");
    if (cidrs == rule.end() || !isTextList(*cidrs))
        return {};
    return cidrs->get<std::vector<std::string>>();
}

std::optional<std::string> HomeLanRule::serverId(const std::string& config)
{
    const Located located = locate(config);
    if (located.failure)
        return std::nullopt;
    const json& rule = homeRule(located);
    const auto outbound = rule.find("outbound");
    if (outbound == rule.end() || !outbound->is_string())
        return std::nullopt;
    const std::string text = outbound->get<std::string>();
    // Searching from position 0 matches the start alone: "srv-7" gives "7", "direct" gives
    // nothing, and a bare "srv-" an empty id.
    if (text.rfind("srv-", 0) != 0)
        return std::nullopt;
    return text.substr(4);
}

std::variant<std::string, HomeLanRule::Failure> HomeLanRule::switchedToDirect(const std::string& config)
{
    Located located = locate(config);
    if (located.failure)
        return *located.failure;
    // Adds the key if the rule had no outbound; the ordered JSON type keeps the other keys in
    // their order.
    located.root["route"]["rules"][located.index]["outbound"] = "direct";
    try {
        return located.root.dump();
    } catch (const json::exception&) {
        return Failure::Unserialisable;
    }
}

} // namespace orbvane::daemon
