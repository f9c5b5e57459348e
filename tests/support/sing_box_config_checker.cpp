/*
 * Checks a sing-box configuration held as JSON without running the engine, and gives back a list
 * of problem texts that is empty when nothing was found. A first pass gathers the tags that
 * inbounds, outbounds, endpoints, rule sets and DNS servers declare; a second walks the sections,
 * compares field names with the tables at the top and resolves references against those tags.
 * Problems pile up in the checker, so one call can report several. A JSON value of a type that
 * breaks the walk ends it by an exception, which the outer function turns into a single problem.
 * In tests, a wrapper turns the problems into test failures and passes the configuration through.
 */
#include "tests/support/sing_box_config_checker.h"

#include <QHostAddress>
#include <QString>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <limits>
#include <map>
#include <set>

namespace orbvane::test {

namespace {

using json = nlohmann::ordered_json;
using Names = std::set<std::string>;

// The union of two name sets, used to build the field tables below. These are namespace-scope
// objects initialised in the order they stand in this file, so a shared set such as kDialFields
// has to come before the tables that add to it.
Names operator+(Names a, const Names& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// Fields every dialling object (outbounds, endpoints, DNS servers) takes.
const Names kDialFields = {
    "detour",         "bind_interface",  "inet4_bind_address", "inet6_bind_address", "routing_mark",
    "reuse_addr",     "netns",           "connect_timeout",    "tcp_fast_open",      "tcp_multi_path",
    "udp_fragment",   "domain_resolver", "network_strategy",   "network_type",       "fallback_network_type",
    "fallback_delay", "domain_strategy"};
// Fields every listening inbound takes, the sniffing ones kept for older
// configurations included.
const Names kListenFields = {"listen",
                             "listen_port",
                             "bind_interface",
                             "routing_mark",
                             "reuse_addr",
                             "netns",
                             "tcp_fast_open",
                             "tcp_multi_path",
                             "udp_fragment",
                             "udp_timeout",
                             "detour",
                             "sniff",
                             "sniff_override_destination",
                             "sniff_timeout",
                             "domain_strategy",
                             "udp_disable_domain_unmapping"};

// Outbound types and the fields of the ones we write; an empty set: fields
// not checked.
const std::map<std::string, Names> kOutboundFields = {
    {"direct", kDialFields + Names{"type", "tag", "override_address", "override_port"}},
    {"block", {"type", "tag"}},
    {"dns", {"type", "tag"}},
    {"selector", {"type", "tag", "outbounds", "default", "interrupt_exist_connections"}},
    {"urltest",
     {"type", "tag", "outbounds", "url", "interval", "tolerance", "idle_timeout", "interrupt_exist_connections"}},
    {"vless", kDialFields + Names{"type", "tag", "server", "server_port", "uuid", "flow", "network", "tls",
                                  "packet_encoding", "multiplex", "transport"}},
    {"vmess",
     kDialFields + Names{"type", "tag", "server", "server_port", "uuid", "security", "alter_id", "global_padding",
                         "authenticated_length", "network", "tls", "packet_encoding", "multiplex", "transport"}},
    {"trojan", kDialFields + Names{"type", "tag", "server", "server_port", "password", "network", "tls", "multiplex",
                                   "transport"}},
    {"shadowsocks", kDialFields + Names{"type", "tag", "server", "server_port", "method", "password", "plugin",
                                        "plugin_opts", "network", "udp_over_tcp", "multiplex"}},
    {"hysteria2", kDialFields + Names{"type", "tag", "server", "server_port", "server_ports", "hop_interval", "up_mbps",
                                      "down_mbps", "obfs", "password", "network", "tls", "brutal_debug"}},
    {"tuic",
     kDialFields + Names{"type", "tag", "server", "server_port", "uuid", "password", "congestion_control",
                         "udp_relay_mode", "udp_over_stream", "zero_rtt_handshake", "heartbeat", "network", "tls"}},
    {"socks", {}},
    {"http", {}},
    {"hysteria", {}},
    {"shadowtls", {}},
    {"anytls", {}},
    {"tor", {}},
    {"ssh", {}},
    {"wireguard", {}},
};

// Outbounds that must name a server and a port. The list includes types whose fields are otherwise
// not checked: a "socks" outbound may hold unknown fields, but one without "server" is still
// reported.
const Names kServerOutbounds = {"vless", "vmess", "trojan",   "shadowsocks", "hysteria2", "tuic",
                                "socks", "http",  "hysteria", "shadowtls",   "anytls",    "ssh"};

// The keys are the inbound types accepted at all, and an empty set again means that the type is
// known but its fields are not checked. "tun" spells out its fields instead of adding
// kListenFields, so "listen" on a tun inbound is an unknown field.
const std::map<std::string, Names> kInboundFields = {
    {"tun",
     {"type",
      "tag",
      "interface_name",
      "address",
      "mtu",
      "auto_route",
      "iproute2_table_index",
      "iproute2_rule_index",
      "auto_redirect",
      "auto_redirect_input_mark",
      "auto_redirect_output_mark",
      "loopback_address",
      "strict_route",
      "route_address",
      "route_exclude_address",
      "route_address_set",
      "route_exclude_address_set",
      "endpoint_independent_nat",
      "udp_timeout",
      "stack",
      "include_interface",
      "exclude_interface",
      "include_uid",
      "include_uid_range",
      "exclude_uid",
      "exclude_uid_range",
      "include_android_user",
      "include_package",
      "exclude_package",
      "platform",
      "sniff",
      "sniff_override_destination",
      "sniff_timeout",
      "domain_strategy"}},
    {"socks", kListenFields + Names{"type", "tag", "users"}},
    {"mixed", kListenFields + Names{"type", "tag", "users", "set_system_proxy"}},
    {"http", {}},
    {"direct", {}},
    {"shadowsocks", {}},
    {"vmess", {}},
    {"trojan", {}},
    {"naive", {}},
    {"hysteria", {}},
    {"shadowtls", {}},
    {"tuic", {}},
    {"hysteria2", {}},
    {"vless", {}},
    {"anytls", {}},
    {"redirect", {}},
    {"tproxy", {}},
};

// "listen_port" is listed by hand here: an endpoint takes the dialling fields but not the rest of
// kListenFields, so "listen" on it is reported as unknown.
const Names kWireGuardEndpointFields =
    kDialFields + Names{"type",        "tag",         "system", "name",        "mtu",    "address",
                        "private_key", "listen_port", "peers",  "udp_timeout", "workers"};
// Fields of one entry in "peers". The peer's own names are "address" and "port", so "server" and
// "server_port", as outbounds have them, are unknown fields here.
const Names kWireGuardPeerFields = {
    "address", "port", "public_key", "pre_shared_key", "allowed_ips", "persistent_keepalive_interval", "reserved"};

// The types a DNS server may have. Adding one here makes it accepted; its fields stay unchecked
// unless it is added to kDnsRemoteTypes as well.
const Names kDnsServerTypes = {"local", "hosts", "tcp",  "udp",    "tls",       "quic",
                               "https", "h3",    "dhcp", "fakeip", "tailscale", "resolved"};
// The part of kDnsServerTypes that is reached over the network at a given server. These get their
// fields and "server" checked; for the others, such as "local" or "fakeip", checkDns looks at the
// type and the detour alone.
const Names kDnsRemoteTypes = {"tcp", "udp", "tls", "quic", "https", "h3"};

// Fields a route rule may have whatever its action. "type" and "action" are no conditions, but
// they stand in the same object and would be reported as unknown if left out.
const Names kRuleConditions = {"inbound",
                               "ip_version",
                               "network",
                               "auth_user",
                               "protocol",
                               "client",
                               "domain",
                               "domain_suffix",
                               "domain_keyword",
                               "domain_regex",
                               "source_ip_cidr",
                               "source_ip_is_private",
                               "ip_cidr",
                               "ip_is_private",
                               "source_port",
                               "source_port_range",
                               "port",
                               "port_range",
                               "process_name",
                               "process_path",
                               "process_path_regex",
                               "package_name",
                               "user",
                               "user_id",
                               "clash_mode",
                               "network_type",
                               "network_is_expensive",
                               "network_is_constrained",
                               "wifi_ssid",
                               "wifi_bssid",
                               "rule_set",
                               "rule_set_ip_cidr_match_source",
                               "invert",
                               "type",
                               "action"};
// Options shared by the actions "route" and "route-options". Some names, "network_type" for one,
// are also rule conditions; the union in checkRule merges them.
const Names kRouteOptionFields = {"override_address",
                                  "override_port",
                                  "network_strategy",
                                  "network_type",
                                  "fallback_network_type",
                                  "fallback_delay",
                                  "udp_disable_domain_unmapping",
                                  "udp_connect",
                                  "udp_timeout",
                                  "tls_fragment",
                                  "tls_fragment_fallback_delay",
                                  "tls_record_fragment"};
// What each action adds to kRuleConditions. An empty set means something else here than in the
// outbound and inbound tables: no extra fields, not unchecked ones. A "hijack-dns" rule with an
// "outbound" is therefore reported.
const std::map<std::string, Names> kActionFields = {
    {"route", kRouteOptionFields + Names{"outbound"}},
    {"route-options", kRouteOptionFields},
    {"reject", {"method", "no_drop"}},
    {"hijack-dns", {}},
    {"sniff", {"sniffer", "timeout"}},
    {"resolve", {"server", "strategy", "disable_cache", "rewrite_ttl", "client_subnet"}},
};
// The values a rule's "protocol" condition may hold; checkRule compares them exactly, so "HTTP" in
// capitals is unknown.
const Names kSniffedProtocols = {"http", "tls", "quic", "stun", "dns", "bittorrent", "dtls", "ssh", "rdp", "ntp"};

bool isIpv4(const std::string& text)
{
    int parts = 0;
    size_t i = 0;
    while (true) {
        const size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        const size_t digits = i - start;
        // The length tests must come before std::stoi: they leave it one to three digits, so it
        // can neither throw for want of a number nor overflow.
        if (digits == 0 || digits > 3 || (digits > 1 && text[start] == '0') ||
            std::stoi(text.substr(start, digits)) > 255)
            return false;
        ++parts;
        // The text may end only after a digit group, and then the count decides: "1.2.3" gets here
        // with three parts and is refused.
        if (i == text.size())
            return parts == 4;
        // With four parts read, even a dot is wrong here. Otherwise the dot is stepped over and
        // the loop wants another group of digits, so "1..2" fails on the empty one.
        if (text[i] != '.' || parts == 4)
            return false;
        ++i;
    }
}

// Leaves the parsing to Qt. Text with a "%" is turned away first because QHostAddress takes a
// scope id, as in "fe80::1%eth0", as part of an address. Text Qt cannot parse gives an address of
// unknown protocol, so the comparison is false.
bool isIpv6(const std::string& text)
{
    if (text.find(':') == std::string::npos || text.find('%') != std::string::npos)
        return false;
    return QHostAddress(QString::fromStdString(text)).protocol() == QAbstractSocket::IPv6Protocol;
}

// "address/length" with the length in range for the address.
bool isPrefix(const std::string& text)
{
    const auto slash = text.find('/');
    if (slash == std::string::npos)
        return false;
    const auto address = text.substr(0, slash);
    const auto length = text.substr(slash + 1);
    // Keeps std::stoi to one to three plain digits, so it cannot throw. "0" is a valid length,
    // "08" is not.
    if (length.empty() || length.size() > 3 || (length.size() > 1 && length[0] == '0') ||
        length.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int bits = std::stoi(length);
    return (isIpv4(address) && bits <= 32) || (isIpv6(address) && bits <= 128);
}

// Good for one run: the problems and tags stay in the members, so a second run on the same object
// would report the first run's tags as repeated. The const operator[] of the JSON library must not
// be given a missing key, so the methods here test with contains() first, or rely on a caller that
// did.
class Checker {
public:
    // Returns the problems in the order they were found. The sections "ntp", "certificate",
    // "services" and "experimental" are accepted by name, but their contents are not examined.
    std::vector<std::string> run(const json& config)
    {
        // Nothing below can work without an object, so this is the one problem reported then.
        if (!config.is_object())
            return {"/: not an object"};
        knownFields(config, "",
                    {"log", "dns", "ntp", "certificate", "endpoints", "inbounds", "outbounds", "route", "services",
                     "experimental"});
        // Has to run before the section checks, as a reference may point forward: a selector can
        // come before the outbounds it lists, and an inbound's rule lives in another section
        // altogether.
        collectTags(config);
        if (config.contains("log"))
            checkLog(config["log"]);
        if (config.contains("dns"))
            checkDns(config["dns"]);
        eachObject(config, "inbounds", [&](const json& inbound, const std::string& at) { checkInbound(inbound, at); });
        eachObject(config, "outbounds",
                   [&](const json& outbound, const std::string& at) { checkOutbound(outbound, at); });
        eachObject(config, "endpoints",
                   [&](const json& endpoint, const std::string& at) { checkEndpoint(endpoint, at); });
        if (config.contains("route"))
            checkRoute(config["route"]);
        return _problems;
    }

private:
    // The path comes first, as in "/outbounds/0/server_port: missing", so a problem can be found
    // in the configuration by its text.
    void problem(const std::string& at, const std::string& what) { _problems.push_back(at + ": " + what); }

    // Whether the value is an object; each field outside `fields` is a problem.
    bool knownFields(const json& object, const std::string& at, const Names& fields)
    {
        // The false result is what lets callers stop before they index into a value that is no
        // object. Unknown fields do not make it false: the known ones are still worth checking.
        if (!object.is_object()) {
            problem(at, "not an object");
            return false;
        }
        for (const auto& [key, value] : object.items())
            if (!fields.count(key))
                problem(at + "/" + key, "unknown field");
        return true;
    }

    // Runs `check` on the objects of a list. A missing list is no problem. The path handed to
    // `check` begins at the key, as "/servers/0", so callers for a nested list put their own
    // prefix, such as "/dns", before it.
    void eachObject(const json& parent, const char* key,
                    const std::function<void(const json&, const std::string&)>& check)
    {
        if (!parent.contains(key))
            return;
        const auto& list = parent[key];
        if (!list.is_array()) {
            problem(std::string("/") + key, "not a list");
            return;
        }
        for (size_t i = 0; i < list.size(); ++i) {
            const auto at = std::string("/") + key + "/" + std::to_string(i);
            // An item of another type is reported and passed over, so `check` may rely on getting
            // an object and the later items still get their turn.
            if (list[i].is_object())
                check(list[i], at);
            else
                problem(at, "not an object");
        }
    }

    // Gathers the names that references are later compared with. Sections and items of the wrong
    // shape are skipped silently here; the section checks report them.
    void collectTags(const json& config)
    {
        const auto collect = [&](const char* section, Names& into) {
            if (!config.contains(section) || !config[section].is_array())
                return;
            // insert() gives false in `second` when the tag was already there, which is how a
            // repeat shows. Items without a tag are allowed and skipped.
            for (const auto& item : config[section])
                if (item.is_object() && item.contains("tag") && item["tag"].is_string() &&
                    !into.insert(item["tag"].get<std::string>()).second)
                    problem(std::string("/") + section, "tag \"" + item["tag"].get<std::string>() + "\" repeated");
        };
        collect("inbounds", _inboundTags);
        collect("outbounds", _outboundTags);
        // Endpoints go into the same set as outbounds, since rules, groups and detours may name
        // either. An endpoint with the tag of an outbound thus counts as repeated, and is reported
        // under "/endpoints" because it is collected second.
        collect("endpoints", _outboundTags);
        // Repeats among rule sets are not reported here; checkRoute does that with a set of its
        // own.
        if (config.contains("route") && config["route"].is_object()) {
            const auto& route = config["route"];
            if (route.contains("rule_set") && route["rule_set"].is_array())
                for (const auto& set : route["rule_set"])
                    if (set.is_object() && set.contains("tag") && set["tag"].is_string())
                        _ruleSetTags.insert(set["tag"].get<std::string>());
        }
        if (config.contains("dns") && config["dns"].is_object() && config["dns"].contains("servers") &&
            config["dns"]["servers"].is_array())
            for (const auto& server : config["dns"]["servers"])
                if (server.is_object() && server.contains("tag") && server["tag"].is_string())
                    _dnsTags.insert(server["tag"].get<std::string>());
    }

    // A missing field is fine unless `required`. A value that is not text and a text outside
    // `values` give the same problem: for the log level 3 it is "/log/level: unknown value 3".
    void oneOf(const json& object, const std::string& at, const char* key, const Names& values, bool required = false)
    {
        if (!object.contains(key)) {
            if (required)
                problem(at + "/" + key, "missing");
            return;
        }
        const auto& value = object[key];
        if (!value.is_string() || !values.count(value.get<std::string>()))
            problem(at + "/" + key, "unknown value " + value.dump());
    }

    // For fields that must be there. The order of the tests matters: get<std::string>() would
    // throw on a value that is not text, so is_string() comes before it.
    void nonEmptyText(const json& object, const std::string& at, const char* key)
    {
        if (!object.contains(key) || !object[key].is_string() || object[key].get<std::string>().empty())
            problem(at + "/" + key, "missing or empty");
    }

    // Reports a value that is not an integer or does not pass the comparison below. A number
    // written with a fraction, such as 443.0, is a floating-point value to the JSON library and is
    // refused.
    void integerIn(const json& object, const std::string& at, const char* key, qint64 low, qint64 high,
                   bool required = false)
    {
        if (!object.contains(key)) {
            if (required)
                problem(at + "/" + key, "missing");
            return;
        }
        const auto& value = object[key];
        // The library keeps non-negative integers it parses as unsigned and negative ones as
        // signed, and is_number_integer() is true for both. The unsigned kind is compared as
        // quint64, so a value above the qint64 maximum does not wrap round to a negative one.
        const bool inRange = value.is_number_integer() &&
                             (value.is_number_unsigned() ? value.get<quint64>() <= quint64(high)
                                                         : value.get<qint64>() >= low && value.get<qint64>() <= high);
        if (!inRange)
            problem(at + "/" + key,
                    value.dump() + " is not an integer from " + std::to_string(low) + " to " + std::to_string(high));
    }

    // Unlike in integerIn, a missing field is a problem by default. The "server_port" of a DNS
    // server and the "listen_port" of a WireGuard endpoint pass false, as they may be left out.
    void port(const json& object, const std::string& at, const char* key, bool required = true)
    {
        integerIn(object, at, key, 1, 65535, required);
    }

    // Checks a reference by tag. A missing reference passes, so a caller that needs one reports
    // that itself, as checkRule does for "outbound". `what` is the noun for the message:
    // "/route/final: "proxy" names no outbound".
    void tagNamed(const json& object, const std::string& at, const char* key, const Names& tags, const char* what)
    {
        if (!object.contains(key))
            return;
        if (!object[key].is_string() || !tags.count(object[key].get<std::string>()))
            problem(at + "/" + key, object[key].dump() + " names no " + what);
    }

    // A list of texts (the engine also takes one text for a list).
    std::vector<std::string> texts(const json& object, const std::string& at, const char* key)
    {
        // The key must exist; callers test for it first. A lone text comes back as a list of one,
        // so callers need just one loop.
        const auto& value = object[key];
        if (value.is_string())
            return {value.get<std::string>()};
        std::vector<std::string> out;
        if (!value.is_array()) {
            problem(at + "/" + key, "not a list of texts");
            return out;
        }
        // An empty list is reported and then returned as it is, so the caller's loop does nothing
        // and adds no second problem.
        if (value.empty())
            problem(at + "/" + key, "empty list");
        // Items that are not text are reported and left out of the result, so callers can compare
        // what they get without testing types again.
        for (const auto& item : value) {
            if (item.is_string())
                out.push_back(item.get<std::string>());
            else
                problem(at + "/" + key, "holds " + item.dump());
        }
        return out;
    }

    void prefixes(const json& object, const std::string& at, const char* key, bool required)
    {
        if (!object.contains(key)) {
            if (required)
                problem(at + "/" + key, "missing");
            return;
        }
        for (const auto& text : texts(object, at, key))
            if (!isPrefix(text))
                problem(at + "/" + key, "\"" + text + "\" is no network with a prefix length");
    }

    // When the section is no object, knownFields has reported it and the level cannot be read,
    // hence the early return.
    void checkLog(const json& log)
    {
        if (!knownFields(log, "/log", {"disabled", "level", "output", "timestamp"}))
            return;
        oneOf(log, "/log", "level", {"trace", "debug", "info", "warn", "error", "fatal", "panic"});
    }

    // Rules and the "fakeip" section are accepted by name without a look inside. "final" and the
    // detours rely on the tags gathered by collectTags, so a server may be named before it is
    // declared.
    void checkDns(const json& dns)
    {
        if (!knownFields(dns, "/dns",
                         {"servers", "rules", "final", "strategy", "disable_cache", "disable_expire",
                          "independent_cache", "cache_capacity", "reverse_mapping", "client_subnet", "fakeip"}))
            return;
        oneOf(dns, "/dns", "strategy", {"prefer_ipv4", "prefer_ipv6", "ipv4_only", "ipv6_only"});
        tagNamed(dns, "/dns", "final", _dnsTags, "DNS server");
        eachObject(dns, "servers", [&](const json& server, const std::string& inList) {
            const auto at = "/dns" + inList;
            oneOf(server, at, "type", kDnsServerTypes, true);
            // value() gives the default for a missing type but throws for one that is not text.
            // The exception leaves the checker and is caught in singBoxConfigProblems. The same
            // holds for the other value() calls in this class.
            const auto type = server.value("type", std::string());
            if (kDnsRemoteTypes.count(type)) {
                knownFields(server, at,
                            kDialFields + Names{"type", "tag", "server", "server_port", "path", "headers", "tls"});
                nonEmptyText(server, at, "server");
                // The port may be left out here, unlike for an outbound; "server" may not.
                port(server, at, "server_port", false);
            }
            // Applies to servers of any type, the ones whose fields were not checked included.
            tagNamed(server, at, "detour", _outboundTags, "outbound");
        });
    }

    // A missing type ends in the same problem as an unknown one. Nothing more is checked then,
    // since the type decides which fields are allowed.
    void checkInbound(const json& inbound, const std::string& at)
    {
        const auto type = inbound.value("type", std::string());
        const auto known = kInboundFields.find(type);
        if (known == kInboundFields.end())
            return problem(at + "/type", "unknown inbound type \"" + type + "\"");
        // Without this test, a type with an empty set would have its every field reported as
        // unknown.
        if (!known->second.empty())
            knownFields(inbound, at, known->second);
        if (type == "tun") {
            prefixes(inbound, at, "address", true);
            integerIn(inbound, at, "mtu", 0, std::numeric_limits<quint32>::max());
            oneOf(inbound, at, "stack", {"system", "gvisor", "mixed"});
        } else if (inbound.contains("listen")) {
            // A "listen" that is not text becomes empty text, which neither address test accepts.
            // It is so reported like a bad address and does not throw. Host names are refused too.
            const auto listen = inbound["listen"].is_string() ? inbound["listen"].get<std::string>() : std::string();
            if (!isIpv4(listen) && !isIpv6(listen))
                problem(at + "/listen", "\"" + listen + "\" is no address");
            // The port is asked for once "listen" is given; an inbound without "listen" skips both
            // checks.
            port(inbound, at, "listen_port");
        }
    }

    // Checks the "tls" object of an outbound of any known type. Certificates, keys, versions and
    // "ech" are accepted by name, without a look at their values.
    void checkTls(const json& tls, const std::string& at)
    {
        if (!knownFields(tls, at,
                         {"enabled",
                          "disable_sni",
                          "server_name",
                          "insecure",
                          "alpn",
                          "min_version",
                          "max_version",
                          "cipher_suites",
                          "certificate",
                          "certificate_path",
                          "client_certificate",
                          "client_certificate_path",
                          "client_key",
                          "client_key_path",
                          "fragment",
                          "fragment_fallback_delay",
                          "record_fragment",
                          "ech",
                          "utls",
                          "reality"}))
            return;
        // Called for the problems it reports; the texts themselves may be anything.
        if (tls.contains("alpn"))
            texts(tls, at, "alpn");
        // knownFields comes second in the condition so that oneOf, which indexes into the object,
        // runs only when "utls" is one.
        if (tls.contains("utls") && knownFields(tls["utls"], at + "/utls", {"enabled", "fingerprint"}))
            oneOf(tls["utls"], at + "/utls", "fingerprint",
                  {"chrome", "firefox", "edge", "safari", "360", "qq", "ios", "android", "random", "randomized"});
        if (tls.contains("reality") &&
            knownFields(tls["reality"], at + "/reality", {"enabled", "public_key", "short_id"})) {
            const auto& reality = tls["reality"];
            const auto shortId = reality.value("short_id", std::string());
            // Two hex digits make a byte, so the length must be even and at most 16: "0123ab" is
            // three bytes and passes, "abc" fails as odd. A missing or empty id passes.
            if (shortId.size() > 16 || shortId.size() % 2 ||
                shortId.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                problem(at + "/reality/short_id", "\"" + shortId + "\" is not up to eight bytes of hex");
        }
    }

    // The transport's type picks the allowed fields. Here a listed set is always enforced: "quic"
    // takes nothing but "type", so a "path" on it is reported.
    void checkTransport(const json& transport, const std::string& at)
    {
        // Must come before value(), which throws when called on something that is no object.
        if (!transport.is_object())
            return problem(at, "not an object");
        static const std::map<std::string, Names> fields = {
            {"http", {"type", "host", "path", "method", "headers", "idle_timeout", "ping_timeout"}},
            {"ws", {"type", "path", "headers", "max_early_data", "early_data_header_name"}},
            {"quic", {"type"}},
            {"grpc", {"type", "service_name", "idle_timeout", "ping_timeout", "permit_without_stream"}},
            {"httpupgrade", {"type", "host", "path", "headers"}},
        };
        const auto type = transport.value("type", std::string());
        const auto known = fields.find(type);
        if (known == fields.end())
            return problem(at + "/type", "unknown transport \"" + type + "\"");
        knownFields(transport, at, known->second);
    }

    // Goes from general to particular: the type, its fields, server and port, the nested objects,
    // then the values special to one type. A problem in one step does not stop the next, except
    // for an unknown type.
    void checkOutbound(const json& outbound, const std::string& at)
    {
        const auto type = outbound.value("type", std::string());
        const auto known = kOutboundFields.find(type);
        if (known == kOutboundFields.end())
            return problem(at + "/type", "unknown outbound type \"" + type + "\"");
        if (!known->second.empty())
            knownFields(outbound, at, known->second);
        if (kServerOutbounds.count(type)) {
            nonEmptyText(outbound, at, "server");
            port(outbound, at, "server_port");
        }
        // Done for types whose own fields are not checked as well, so a wrong field in the "tls"
        // of an "http" outbound is still found.
        if (outbound.contains("tls"))
            checkTls(outbound["tls"], at + "/tls");
        if (outbound.contains("transport"))
            checkTransport(outbound["transport"], at + "/transport");
        if (type == "vless") {
            nonEmptyText(outbound, at, "uuid");
            // An empty flow is an allowed value, the same as leaving the field out.
            oneOf(outbound, at, "flow", {"", "xtls-rprx-vision"});
            oneOf(outbound, at, "packet_encoding", {"", "packetaddr", "xudp"});
        } else if (type == "vmess") {
            nonEmptyText(outbound, at, "uuid");
            oneOf(outbound, at, "security",
                  {"auto", "none", "zero", "aes-128-ctr", "aes-128-gcm", "chacha20-poly1305"});
            // The limits are those of an int, so a negative number passes and one such as
            // 3000000000 does not.
            integerIn(outbound, at, "alter_id", std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        } else if (type == "tuic") {
            nonEmptyText(outbound, at, "uuid");
            oneOf(outbound, at, "congestion_control", {"cubic", "new_reno", "bbr"});
        } else if (type == "hysteria2") {
            // Both speeds may be left out; when given, they must fit an int.
            integerIn(outbound, at, "up_mbps", std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
            integerIn(outbound, at, "down_mbps", std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
            if (outbound.contains("obfs") && knownFields(outbound["obfs"], at + "/obfs", {"type", "password"}))
                oneOf(outbound["obfs"], at + "/obfs", "type", {"salamander"});
        } else if (type == "urltest" || type == "selector") {
            // A group must list its members. A member may be any declared outbound or endpoint,
            // wherever it stands, but not the group itself: a selector tagged "auto" that lists
            // "auto" is reported. Longer circles through other groups are not looked for.
            if (!outbound.contains("outbounds"))
                problem(at + "/outbounds", "missing");
            else
                for (const auto& tag : texts(outbound, at, "outbounds"))
                    if (!_outboundTags.count(tag) || tag == outbound.value("tag", std::string()))
                        problem(at + "/outbounds", "\"" + tag + "\" names no other outbound");
            integerIn(outbound, at, "tolerance", 0, 65535);
        }
    }

    // WireGuard is the endpoint type checked in full. A "tailscale" endpoint is accepted as it is,
    // and any other type is reported.
    void checkEndpoint(const json& endpoint, const std::string& at)
    {
        const auto type = endpoint.value("type", std::string());
        if (type == "tailscale")
            return;
        if (type != "wireguard")
            return problem(at + "/type", "unknown endpoint type \"" + type + "\"");
        knownFields(endpoint, at, kWireGuardEndpointFields);
        prefixes(endpoint, at, "address", true);
        nonEmptyText(endpoint, at, "private_key");
        integerIn(endpoint, at, "mtu", 0, std::numeric_limits<quint32>::max());
        port(endpoint, at, "listen_port", false);
        // Decides how strict the peer checks below are; the presence of the field counts, not its
        // value.
        const bool listening = endpoint.contains("listen_port");
        // Stops here because the loop below needs a list. An empty list counts as having no peer.
        if (!endpoint.contains("peers") || !endpoint["peers"].is_array() || endpoint["peers"].empty())
            return problem(at + "/peers", "no peer");
        for (size_t i = 0; i < endpoint["peers"].size(); ++i) {
            const auto& peer = endpoint["peers"][i];
            const auto peerAt = at + "/peers/" + std::to_string(i);
            // A peer that is no object is passed over once reported, and the remaining peers are
            // still checked.
            if (!knownFields(peer, peerAt, kWireGuardPeerFields))
                continue;
            // A listening endpoint (a server) waits for its peers to dial
            // in: they need no address of their own.
            if (!listening || peer.contains("address"))
                nonEmptyText(peer, peerAt, "address");
            // Even for a listening endpoint, a port that is given is checked.
            if (!listening || peer.contains("port"))
                port(peer, peerAt, "port");
            nonEmptyText(peer, peerAt, "public_key");
            // The shared key may be left out, but if it is there it must not be empty.
            if (peer.contains("pre_shared_key"))
                nonEmptyText(peer, peerAt, "pre_shared_key");
            prefixes(peer, peerAt, "allowed_ips", true);
            integerIn(peer, peerAt, "persistent_keepalive_interval", 0, 65535);
        }
    }

    // Checks one route rule. A logical rule is made of other rules, so the method calls itself for
    // them and lengthens the path, as in "/route/rules/2/rules/0".
    void checkRule(const json& rule, const std::string& at)
    {
        if (rule.value("type", std::string()) == "logical") {
            oneOf(rule, at, "mode", {"and", "or"}, true);
            if (rule.contains("rules") && rule["rules"].is_array())
                for (size_t i = 0; i < rule["rules"].size(); ++i)
                    checkRule(rule["rules"][i], at + "/rules/" + std::to_string(i));
            return;
        }
        // A rule without an action counts as "route" and so has to name an outbound.
        const auto action = rule.value("action", std::string("route"));
        const auto fields = kActionFields.find(action);
        if (fields == kActionFields.end())
            return problem(at + "/action", "unknown rule action \"" + action + "\"");
        // The allowed fields depend on the action: "outbound" is fine with "route" but unknown
        // with "sniff", while conditions such as "domain" go with either.
        knownFields(rule, at, kRuleConditions + fields->second);
        if (action == "route") {
            // Needed as well as tagNamed, which lets a missing field pass.
            if (!rule.contains("outbound"))
                problem(at + "/outbound", "missing");
            tagNamed(rule, at, "outbound", _outboundTags, "outbound");
        }
        if (action == "reject")
            oneOf(rule, at, "method", {"default", "drop", "reply"});
        for (const char* list : {"ip_cidr", "source_ip_cidr"})
            if (rule.contains(list))
                prefixes(rule, at, list, false);
        // Only the shape is checked: a text or a list of texts that is not empty. Regular
        // expressions are not compiled.
        for (const char* list : {"domain", "domain_suffix", "domain_keyword", "domain_regex"})
            if (rule.contains(list))
                texts(rule, at, list);
        // An inbound must be named by a tag it declares; one without a tag cannot be matched here.
        if (rule.contains("inbound"))
            for (const auto& tag : texts(rule, at, "inbound"))
                if (!_inboundTags.count(tag))
                    problem(at + "/inbound", "\"" + tag + "\" names no inbound");
        if (rule.contains("rule_set"))
            for (const auto& tag : texts(rule, at, "rule_set"))
                if (!_ruleSetTags.count(tag))
                    problem(at + "/rule_set", "\"" + tag + "\" names no rule set");
        if (rule.contains("protocol"))
            for (const auto& protocol : texts(rule, at, "protocol"))
                if (!kSniffedProtocols.count(protocol))
                    problem(at + "/protocol", "unknown protocol \"" + protocol + "\"");
    }

    // Rules refer to rule sets by the tags from collectTags, which is why they can be checked
    // before the declarations further down.
    void checkRoute(const json& route)
    {
        if (!knownFields(route, "/route",
                         {"rules", "rule_set", "final", "auto_detect_interface", "override_android_vpn",
                          "default_interface", "default_mark", "default_domain_resolver", "default_network_strategy",
                          "default_network_type", "default_fallback_network_type", "default_fallback_delay",
                          "find_process"}))
            return;
        tagNamed(route, "/route", "final", _outboundTags, "outbound");
        eachObject(route, "rules", [&](const json& rule, const std::string& at) { checkRule(rule, "/route" + at); });
        // Tells repeated rule sets apart, which _ruleSetTags cannot do: it was filled beforehand
        // and already holds every tag that would be tried.
        Names declared;
        eachObject(route, "rule_set", [&](const json& set, const std::string& inList) {
            const auto at = "/route" + inList;
            knownFields(set, at,
                        {"type", "tag", "format", "path", "url", "download_detour", "update_interval", "rules"});
            nonEmptyText(set, at, "tag");
            if (!declared.insert(set.value("tag", std::string())).second)
                problem(at + "/tag", "repeated");
            oneOf(set, at, "type", {"inline", "local", "remote"}, true);
            // The type decides what else is needed: a local set its path, a remote one its URL. An
            // inline set has neither, and its format is not checked.
            const auto type = set.value("type", std::string());
            if (type == "local")
                nonEmptyText(set, at, "path");
            if (type == "remote")
                nonEmptyText(set, at, "url");
            if (type != "inline")
                oneOf(set, at, "format", {"source", "binary"});
        });
    }

    std::vector<std::string> _problems;
    Names _inboundTags;
    // Holds the tags of endpoints too.
    Names _outboundTags;
    Names _ruleSetTags;
    Names _dnsTags;
};

} // namespace

// The entry point: makes a new checker for each call, so calls do not affect one another. An empty
// list means that no problem was found. When a JSON exception cuts the walk short, the problems
// found until then are lost with the checker, and the one text about the wrong type is the whole
// result.
std::vector<std::string> singBoxConfigProblems(const nlohmann::ordered_json& config)
{
    try {
        return Checker().run(config);
    } catch (const nlohmann::json::exception& e) {
        // A value of a type the checker did not expect where it looked.
        return {std::string("a value of the wrong type: ") + e.what()};
    }
}

// Returns the configuration so that a test can wrap the expression that builds it and go on using
// the result. ADD_FAILURE does not end the test, so several problems show up in one run and the
// value is returned even after a failure.
nlohmann::ordered_json expectEngineAccepts(const nlohmann::ordered_json& config)
{
    for (const auto& problem : singBoxConfigProblems(config))
        ADD_FAILURE() << "the engine would refuse this configuration: " << problem;
    return config;
}

} // namespace orbvane::test
