#pragma once

#include <chrono>
#include <cstdint>

namespace orbvane::daemon {

// Whether a TCP service answers over one of the physical interfaces (never
// through the tunnel): tries each interface in turn, the connection bound
// to it, and waits up to wait for each.
bool answersOnPhysicalInterface(std::uint32_t address, std::uint16_t port,
                                std::chrono::milliseconds wait = std::chrono::milliseconds(700));

} // namespace orbvane::daemon
