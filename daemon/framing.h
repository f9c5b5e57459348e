#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orbvane::daemon {

class FrameMemoryBudget;

// A frame is a 32-bit payload length in host byte order followed by that
// many bytes of UTF-8 text, in both directions.
inline constexpr std::uint32_t kMaxFramePayload = 50'000'000;
inline constexpr std::size_t kReadSlice = 65'536;

bool isValidUtf8(std::string_view bytes);

// Exactly n bytes, read in slices of at most kReadSlice; nothing at end of
// stream or on a read error.
std::optional<std::string> readN(int fd, std::size_t n);

// The next frame's payload; nothing when the connection is finished: end of
// stream, a length of 0 or above kMaxFramePayload, a payload that is not
// UTF-8, or (with a budget) a length the daemon cannot afford right now.
std::optional<std::string> readFrame(int fd, FrameMemoryBudget* budget = nullptr);

// Writes until every byte is out or the socket fails; a short write from
// the kernel continues where it stopped, so framing is never corrupted.
bool writeAll(int fd, std::string_view bytes);

// The bytes of one frame: the length header, then the payload.
std::string encodeFrame(std::string_view payload);

// One frame in one buffer; false when the socket failed.
bool writeFrame(int fd, std::string_view payload);

} // namespace orbvane::daemon
