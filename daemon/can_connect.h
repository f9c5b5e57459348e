#pragma once

#include <cstdint>

namespace orbvane::daemon {

// True when a TCP connection to 127.0.0.1:port succeeds within timeoutMs.
// A port outside 1..65535 answers false.
bool canConnect(std::int64_t port, int timeoutMs);

} // namespace orbvane::daemon
