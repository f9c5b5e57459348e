#include "daemon/command_table.h"

#include <array>
#include <utility>

namespace orbvane::daemon {

namespace {

struct Row {
    std::string_view word;
    bool exact;
    Command command;
};

constexpr std::array kTable{
    Row{"START", false, Command::Start},          Row{"BOOTVPNGET", true, Command::BootVpnGet},
    Row{"BOOTVPNSET", true, Command::BootVpnSet}, Row{"STOP", false, Command::Stop},
    Row{"STATUS", false, Command::Status},        Row{"GETLOGS", false, Command::GetLogs},
    Row{"CLEARLOGS", false, Command::ClearLogs},  Row{"WGSTART", false, Command::WgStart},
    Row{"WGSTOP", false, Command::WgStop},        Row{"WGSTATUS", false, Command::WgStatus},
    Row{"WGKEYS", false, Command::WgKeys},        Row{"SRVSTART", false, Command::SrvStart},
    Row{"SRVSTOP", false, Command::SrvStop},      Row{"SRVSTATUS", false, Command::SrvStatus},
    Row{"GENKEYS", false, Command::GenKeys},      Row{"XRAYVERSION", false, Command::XrayVersion},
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

Command matchCommand(std::string_view payload)
{
    const std::string first = upperCasedCommandWord(requestFirstLine(payload));
    const std::string_view line = first;
    for (const Row& row : kTable) {
        if (row.exact ? line == row.word : line.substr(0, row.word.size()) == row.word)
            return row.command;
    }
    return Command::Unknown;
}

} // namespace orbvane::daemon
