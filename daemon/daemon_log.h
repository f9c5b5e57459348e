#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace orbvane::daemon {

// The daemon's one log: lines "[tag] message", each made one safe line
// (see logLine()), the last kMaxLogLines kept in
// memory for GETLOGS and every line appended to "helper.log" in the run
// folder, which is rotated to "helper.log.1" by size. The files are reached
// through the folder's descriptor and never through a link. Usable from any
// thread; its mutex is a leaf, so callers may log while holding any of
// their own locks.
class DaemonLog {
public:
    static constexpr std::size_t kMaxLogLines = 400;
    static constexpr std::uint64_t kRotateBytes = 5'242'880;
    // A file larger than this at rotation is dropped rather than kept as
    // "helper.log.1", so one runaway run cannot fill the disk twice over.
    static constexpr std::uint64_t kKeepLimitBytes = 20'971'520;
    // No line is longer: what reaches the log from outside (engine output,
    // request fields) cannot overshoot the rotation.
    static constexpr std::size_t kMaxLineBytes = 2048;

    // dirFd: the run folder, kept open by the caller (-1: memory only);
    // dirPath names it.
    DaemonLog(int dirFd, std::string dirPath);
    ~DaemonLog();
    DaemonLog(const DaemonLog&) = delete;
    DaemonLog& operator=(const DaemonLog&) = delete;

    void append(const std::string& tag, const std::string& message);
    std::vector<std::string> lines() const;
    // Empties the in-memory lines only; the files keep everything.
    void clear();

    std::string filePath() const;
    std::string previousFilePath() const;

private:
    void openIfNeeded();
    void rotate();

    mutable std::mutex _mutex;
    const int _dirFd;
    const std::string _dirPath;
    std::deque<std::string> _lines;
    int _fd = -1;
    std::uint64_t _bytes = 0;
    bool _opened = false;
};

// "[tag] message" as one line of the log: control characters written as
// "\n", "\r", "\t" or "\xHH" (so no text forges a line of its own), cut at
// a character boundary to at most DaemonLog::kMaxLineBytes bytes, a cut line
// ending in "…".
std::string logLine(const std::string& tag, const std::string& message);

} // namespace orbvane::daemon
