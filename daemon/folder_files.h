#pragma once

#include "daemon/unique_fd.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

// Files inside a folder the daemon holds open, reached by name relative to
// the folder's descriptor and never through a link, so that nobody can
// point a name the daemon writes as root at a file of their choosing.
namespace orbvane::daemon {

// Opens name in the folder with flags (plus O_NOFOLLOW, O_NONBLOCK and
// close-on-exec; mode when it is created); it must be a regular file, so a
// FIFO or a device never blocks or surprises the daemon. Nothing, with
// error set to why, otherwise.
UniqueFd openFileIn(int dirFd, const std::string& name, int flags, mode_t mode, std::string& error);

// The whole content of a regular file in the folder; nothing when it is
// missing, no regular file, unreadable or larger than maxBytes.
std::optional<std::string> readFileIn(int dirFd, const std::string& name, std::size_t maxBytes);

// Replaces name in the folder with bytes in one step: a file of a fresh
// name in the same folder, written, synced and given mode, then renamed
// into place. An empty text on success, else the system's description of
// the failure.
std::string writeFileAtomically(int dirFd, const std::string& name, std::string_view bytes, mode_t mode);

} // namespace orbvane::daemon
