#pragma once

#include <span>
#include <string>
#include <string_view>

namespace orbvane::daemon {

class DaemonCommands;

// One request as its handler sees it.
struct CommandRequest {
    // The connection it came on.
    int connection;
    const std::string& payload;
};

enum class WordMatch {
    // The request's upper-cased first line starts with the word.
    Prefix,
    // The request's upper-cased first line is the word.
    Exact,
};

// One row of the daemon's command table.
struct CommandRoute {
    std::string_view word;
    WordMatch match = WordMatch::Prefix;
    // The connection becomes the controller (whose end stops the tunnel)
    // before the handler runs, whatever it answers.
    bool takesControl = false;
    // The whole reply ("OK\n..." or "ERR\n...").
    std::string (DaemonCommands::*handler)(const CommandRequest& request) = nullptr;
};

// Every command in matching order: an earlier word wins over a later one
// that the same request would also match.
std::span<const CommandRoute> commandRoutes();

// The route a request names, by its upper-cased first line; null when no
// word matches.
const CommandRoute* findCommandRoute(std::string_view payload);

// The first non-empty line of a request (the whole payload when it has no
// line feed).
std::string_view requestFirstLine(std::string_view payload);

// Upper-cases ASCII letters and the few other letters whose full upper case
// holds plain ASCII letters (sharp s, dotless i, long s, apostrophe n, the
// Latin ligatures), which is all that full case mapping can contribute to
// matching ASCII command words.
std::string upperCasedCommandWord(std::string_view word);

} // namespace orbvane::daemon
