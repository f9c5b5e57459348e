#pragma once

#include <string>
#include <string_view>

namespace orbvane::daemon {

enum class Command {
    Start,
    BootVpnGet,
    BootVpnSet,
    Stop,
    Status,
    GetLogs,
    ClearLogs,
    WgStart,
    WgStop,
    WgStatus,
    WgKeys,
    SrvStart,
    SrvStop,
    SrvStatus,
    GenKeys,
    XrayVersion,
    Unknown,
};

// The first non-empty line of a request (the whole payload when it has no
// line feed).
std::string_view requestFirstLine(std::string_view payload);

// Upper-cases ASCII letters and the few other letters whose full upper case
// holds plain ASCII letters (sharp s, dotless i, long s, apostrophe n, the
// Latin ligatures), which is all that full case mapping can contribute to
// matching ASCII command words.
std::string upperCasedCommandWord(std::string_view word);

// The command a request names: its upper-cased first line matched by prefix
// (BOOTVPNGET and BOOTVPNSET by equality) in the table's order.
Command matchCommand(std::string_view payload);

} // namespace orbvane::daemon
