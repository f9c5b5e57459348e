#pragma once

#include <chrono>

namespace orbvane {

// How long the runner waits on the helper daemon. Tests shorten them.
struct DaemonTimings {
    // One request's wait for its reply.
    std::chrono::milliseconds requestTimeout{30'000};
    // After an installation: how often, and how far apart, the runner
    // looks for the new daemon's socket.
    int installPolls = 50;
    std::chrono::milliseconds pollInterval{100};
};

} // namespace orbvane
