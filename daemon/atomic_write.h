#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

namespace orbvane::daemon {

// Replaces the file at path with bytes in one step: a temporary file in the
// same folder, written, synced and given mode, then renamed into place.
// Returns an empty text on success, else the system's description of the
// failure.
std::string writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode);

} // namespace orbvane::daemon
