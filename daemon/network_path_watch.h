#pragma once

#include <functional>

namespace orbvane::daemon {

// Tells when the machine's network path may have changed (links, addresses,
// routes). start() calls onChange once at once and again after each change,
// on a thread of the watch, until stop() returns.
class NetworkPathWatch {
public:
    virtual ~NetworkPathWatch() = default;
    virtual void start(std::function<void()> onChange) = 0;
    virtual void stop() = 0;
};

} // namespace orbvane::daemon
