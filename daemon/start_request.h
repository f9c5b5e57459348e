#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbvane::daemon {

// The fields of a START, SRVSTART or WGSTART frame with their defaults.
struct StartReq {
    std::int64_t port = 10808;
    std::string splitMode = "none";
    std::vector<std::string> dns;
    std::vector<std::string> split;
    std::string config;
    std::string engine = "xray";
    std::string homeLanProbe;
    std::string lan;
    std::string wgnet;
    bool allowLan = true;

    friend bool operator==(const StartReq&, const StartReq&) = default;
};

// A START frame larger than this is refused (and never stored as the boot
// profile).
inline constexpr std::size_t kMaxStartBytes = 16'777'216;

// ASCII decimal digits with an optional leading "+" or "-", nothing else,
// within the signed 64-bit range.
std::optional<std::int64_t> parseRequestInteger(std::string_view text);

// Reads the field lines that come before the "CONFIG=" line, then takes the
// configuration as exactly the counted bytes after it (the rest of the text
// when the count is unreadable or larger than what follows). Lines inside
// the configuration are never read as fields. Never fails: what is missing
// or unreadable keeps its default.
StartReq parseStart(std::string_view text);

// The start-request check: begins with "START\n" and has a valid
// configuration part.
bool validStart(std::string_view text);

// At most kMaxStartBytes, and a "CONFIG=" line (not the first) whose
// positive count equals the UTF-8 byte count of everything after that line.
// START, SRVSTART and WGSTART must all pass it.
bool validConfigPart(std::string_view text);

} // namespace orbvane::daemon
