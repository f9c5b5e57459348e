/*
 * Turns each message into one escaped line of limited length, keeps it in memory and appends it to
 * the log file. append() does the storing under the mutex: it opens the file on first use, rotates
 * before a write that would pass the size limit, and tracks the file's length in _bytes. When the
 * file cannot be opened, the lines in memory still work.
 */
#include "daemon/daemon_log.h"

#include "daemon/folder_files.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace orbvane::daemon {

DaemonLog::DaemonLog(int dirFd, std::string dirPath) : _dirFd(dirFd), _dirPath(std::move(dirPath)) {}

DaemonLog::~DaemonLog()
{
    if (_fd >= 0)
        ::close(_fd);
}

std::string DaemonLog::filePath() const
{
    return _dirPath + "/helper.log";
}

std::string DaemonLog::previousFilePath() const
{
    return _dirPath + "/helper.log.1";
}

namespace {

constexpr std::string_view kCutMark = "\xE2\x80\xA6"; // …

void appendEscaped(std::string& out, char c)
{
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        break;
    }
    // Unsigned, since where char is signed the bytes of a UTF-8 character would be negative and
    // pass for control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xf];
        return;
    }
    out += c;
}

} // namespace

std::string logLine(const std::string& tag, const std::string& message)
{
    const std::string raw = "[" + tag + "] " + message;
    std::string line;
    line.reserve(std::min(raw.size(), DaemonLog::kMaxLineBytes));
    for (const char c : raw) {
        appendEscaped(line, c);
        // One step past the limit is enough to know that the line must be cut.
        if (line.size() > DaemonLog::kMaxLineBytes)
            break;
    }
    if (line.size() <= DaemonLog::kMaxLineBytes)
        return line;
    // Leaves room for the 3-byte mark: 2048 - 3 = 2045. If a two-byte character sits at 2044 and
    // 2045, the loop below steps back to 2044 and drops it whole.
    std::size_t end = DaemonLog::kMaxLineBytes - kCutMark.size();
    // Back to the start of a character, so the cut splits none.
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
        --end;
    line.resize(end);
    line += kCutMark;
    return line;
}

void DaemonLog::append(const std::string& tag, const std::string& message)
{
    const std::string line = logLine(tag, message);
    std::lock_guard guard(_mutex);
    _lines.push_back(line);
    while (_lines.size() > kMaxLogLines)
        _lines.pop_front();

    openIfNeeded();
    const std::string bytes = line + "\n";
    if (_bytes + bytes.size() > kRotateBytes)
        rotate();
    if (_fd < 0)
        return;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // The rest of the line is lost to the file but stays in memory, and _bytes grows only by
        // what was written.
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    _bytes += done;
}

std::vector<std::string> DaemonLog::lines() const
{
    std::lock_guard guard(_mutex);
    return {_lines.begin(), _lines.end()};
}

void DaemonLog::clear()
{
    std::lock_guard guard(_mutex);
    _lines.clear();
}

void DaemonLog::openIfNeeded()
{
    if (_opened)
        return;
    // Set before the attempt, so a failed open is not repeated by each append().
    _opened = true;
    std::string error;
    _fd = openFileIn(_dirFd, "helper.log", O_WRONLY | O_CREAT | O_APPEND, 0600, error).release();
    if (_fd < 0)
        return;
    // Content left by an earlier run counts towards the rotation.
    const off_t end = ::lseek(_fd, 0, SEEK_END);
    _bytes = end > 0 ? static_cast<std::uint64_t>(end) : 0;
}

void DaemonLog::rotate()
{
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
    // append() rotates at 5,242,880 bytes, so only a file already oversized when it was opened can
    // exceed this limit.
    if (_bytes <= kKeepLimitBytes) {
        ::unlinkat(_dirFd, "helper.log.1", 0);
        ::renameat(_dirFd, "helper.log", _dirFd, "helper.log.1");
    } else {
        ::unlinkat(_dirFd, "helper.log", 0);
    }
    // Without this openIfNeeded() would return at once and later lines would stay in memory only.
    _opened = false;
    _bytes = 0;
    openIfNeeded();
}

} // namespace orbvane::daemon
