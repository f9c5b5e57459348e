#pragma once

#include <cstdint>

namespace orbvane::daemon {

enum class PortProtocol { Tcp, Udp };

// A port the own servers may take: 1 to 65535.
bool validServerPort(std::int64_t port);

// Whether an IPv4 socket of the protocol can be bound to 0.0.0.0 and port
// (with SO_REUSEADDR) now; true as well when no socket can be made, so a
// system short of descriptors does not read as a busy port. port must be
// a valid server port.
bool portFree(std::int64_t port, PortProtocol protocol);

} // namespace orbvane::daemon
