/*
 * Moves length-prefixed UTF-8 messages over a descriptor with plain blocking calls. Reading takes
 * the header, checks the length, charges the budget if there is one, takes the payload and checks
 * its encoding; writing joins header and payload and pushes them out. Nothing is remembered
 * between calls, so after a failed read the stream may stand in the middle of a frame and cannot
 * be read further as frames.
 */
#include "daemon/framing.h"

#include "daemon/frame_memory_budget.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace orbvane::daemon {

bool isValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        std::uint32_t cp = 0;
        std::uint32_t min = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        // The lead byte counts too: E2 82 at the very end leaves 2 bytes where extra is 2, and is
        // refused before p[2] would be read past the end.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past the last code point: C0 80 decodes to
        // 0, below its minimum of 0x80, and ED A0 80 to 0xD800.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

std::optional<std::string> readN(int fd, std::size_t n)
{
    // The buffer grows with what arrives rather than by the announced
    // length, so a peer that announces much and sends little costs little.
    std::string out;
    char slice[kReadSlice];
    while (out.size() < n) {
        // Never asks for more than is still missing, so the bytes of a following frame stay in the
        // stream.
        const std::size_t want = std::min(kReadSlice, n - out.size());
        const ssize_t got = ::read(fd, slice, want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        out.append(slice, static_cast<std::size_t>(got));
    }
    return out;
}

std::optional<std::string> readFrame(int fd, FrameMemoryBudget* budget)
{
    const auto header = readN(fd, 4);
    if (!header)
        return std::nullopt;
    std::uint32_t length = 0;
    std::memcpy(&length, header->data(), sizeof length);
    if (length == 0 || length > kMaxFramePayload)
        return std::nullopt;
    // The whole announced length is charged before any payload byte is read, and given back once
    // reading ends, even when it failed. A return between the two would keep the charge for good.
    if (budget && !budget->acquire(length))
        return std::nullopt;
    auto payload = readN(fd, length);
    if (budget)
        budget->release(length);
    if (!payload || !isValidUtf8(*payload))
        return std::nullopt;
    return payload;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // send works on sockets only; a pipe or file descriptor takes this path with write.
        if (n < 0 && errno == ENOTSOCK) {
            const ssize_t w = ::write(fd, bytes.data(), bytes.size());
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(w));
            continue;
        }
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string encodeFrame(std::string_view payload)
{
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::string frame(sizeof length, '\0');
    std::memcpy(frame.data(), &length, sizeof length);
    frame.append(payload);
    return frame;
}

bool writeFrame(int fd, std::string_view payload)
{
    return writeAll(fd, encodeFrame(payload));
}

} // namespace orbvane::daemon
