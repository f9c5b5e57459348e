#include "daemon/command_table.h"

#include "daemon/daemon_commands.h"

#include <array>
#include <utility>

namespace orbvane::daemon {

namespace {

constexpr CommandRoute kRoutes[] = {
    {.word = "START", .takesControl = true, .handler = &DaemonCommands::start},
    {.word = "BOOTVPNGET", .match = WordMatch::Exact, .handler = &DaemonCommands::bootVpnGet},
    {.word = "BOOTVPNSET", .match = WordMatch::Exact, .handler = &DaemonCommands::bootVpnSet},
    {.word = "STOP", .handler = &DaemonCommands::stop},
    {.word = "STATUS", .handler = &DaemonCommands::status},
    {.word = "GETLOGS", .handler = &DaemonCommands::getLogs},
    {.word = "CLEARLOGS", .handler = &DaemonCommands::clearLogs},
    {.word = "WGSTART", .handler = &DaemonCommands::wgStart},
    {.word = "WGSTOP", .handler = &DaemonCommands::wgStop},
    {.word = "WGSTATUS", .handler = &DaemonCommands::wgStatus},
    {.word = "WGKEYS", .handler = &DaemonCommands::wgKeys},
    {.word = "SRVSTART", .handler = &DaemonCommands::srvStart},
    {.word = "SRVSTOP", .handler = &DaemonCommands::srvStop},
    {.word = "SRVSTATUS", .handler = &DaemonCommands::srvStatus},
    {.word = "GENKEYS", .handler = &DaemonCommands::genKeys},
    {.word = "XRAYVERSION", .handler = &DaemonCommands::xrayVersion},
};

// UTF-8 sequences whose full upper case holds ASCII letters. Letters whose
// capital carries a combining mark (j with caron, t with diaeresis, ...) are
// left out: a capital with its mark is not the plain letter, so it never
// completes a command word.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kAsciiCapitals{{
    {"\xC3\x9F", "SS"},        // sharp s
    {"\xC4\xB1", "I"},         // dotless i
    {"\xC5\x89", "\xCA\xBCN"}, // n preceded by apostrophe
    {"\xC5\xBF", "S"},         // long s
    {"\xEF\xAC\x80", "FF"},    // ff ligature
    {"\xEF\xAC\x81", "FI"},    // fi ligature
    {"\xEF\xAC\x82", "FL"},    // fl ligature
    {"\xEF\xAC\x83", "FFI"},   // ffi ligature
    {"\xEF\xAC\x84", "FFL"},   // ffl ligature
    {"\xEF\xAC\x85", "ST"},    // long s t ligature
    {"\xEF\xAC\x86", "ST"},    // st ligature
}};

} // namespace

std::string_view requestFirstLine(std::string_view payload)
{
    std::size_t from = 0;
    while (from < payload.size()) {
        const std::size_t feed = payload.find('\n', from);
        const std::size_t to = feed == std::string_view::npos ? payload.size() : feed;
        if (to > from)
            return payload.substr(from, to - from);
        if (feed == std::string_view::npos)
            break;
        from = feed + 1;
    }
    return payload;
}

std::string upperCasedCommandWord(std::string_view word)
{
    std::string out;
    out.reserve(word.size());
    for (std::size_t i = 0; i < word.size();) {
        const char c = word[i];
        if (c >= 'a' && c <= 'z') {
            out.push_back(static_cast<char>(c - 'a' + 'A'));
            ++i;
            continue;
        }
        bool mapped = false;
        for (const auto& [from, to] : kAsciiCapitals) {
            if (word.substr(i, from.size()) == from) {
                out.append(to);
                i += from.size();
                mapped = true;
                break;
            }
        }
        if (!mapped)
            out.push_back(word[i++]);
    }
    return out;
}

std::span<const CommandRoute> commandRoutes()
{
    return kRoutes;
}

const CommandRoute* findCommandRoute(std::string_view payload)
{
    const std::string first = upperCasedCommandWord(requestFirstLine(payload));
    const std::string_view line = first;
    for (const CommandRoute& route : kRoutes) {
        if (route.match == WordMatch::Exact ? line == route.word : line.substr(0, route.word.size()) == route.word)
            return &route;
    }
    return nullptr;
}

} // namespace orbvane::daemon
