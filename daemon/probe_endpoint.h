#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orbvane::daemon {

// A home server's probe address: "a.b.c.d" (port 22) or "a.b.c.d:port"
// with a port from 1 to 65535.
struct ProbeEndpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 22;
    bool portGiven = false;

    static std::optional<ProbeEndpoint> parse(const std::string& text);
    // The address, and ":port" when one was given.
    std::string text() const;
};

// How a probe text may appear in the log: "<empty>", its parsed form, or
// "<invalid>"; never the text as written, which could forge log lines.
std::string probeLogText(const std::string& probe);

} // namespace orbvane::daemon
