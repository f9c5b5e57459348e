#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace orbvane::test {

// What the sing-box 1.12 engine would refuse in a client configuration, for
// the parts our builder writes: unknown sections and fields (the engine
// reads its configuration strictly), unknown inbound, outbound, endpoint,
// DNS server and rule-set types, unknown rule actions and enumerated
// values, TUN and WireGuard addresses without a prefix length, WireGuard
// peers without an address to dial (unless the endpoint listens: a
// server's peers dial in), networks that do not parse, ports outside 1 to 65535, and tags that name nothing. One
// line per problem, starting with its JSON path; empty when the engine
// would take the configuration.
std::vector<std::string> singBoxConfigProblems(const nlohmann::ordered_json& config);

// The configuration, after adding a test failure for each of its problems.
nlohmann::ordered_json expectEngineAccepts(const nlohmann::ordered_json& config);

} // namespace orbvane::test
