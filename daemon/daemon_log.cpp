#include "daemon/daemon_log.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace orbvane::daemon {

DaemonLog::DaemonLog(std::string dataDir) : _dataDir(std::move(dataDir)) {}

DaemonLog::~DaemonLog()
{
    if (_fd >= 0)
        ::close(_fd);
}

std::string DaemonLog::filePath() const
{
    return _dataDir + "/helper.log";
}

std::string DaemonLog::previousFilePath() const
{
    return _dataDir + "/helper.log.1";
}

void DaemonLog::append(const std::string& tag, const std::string& message)
{
    const std::string line = "[" + tag + "] " + message;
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
    _opened = true;
    _fd = ::open(filePath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (_fd < 0)
        return;
    const off_t end = ::lseek(_fd, 0, SEEK_END);
    _bytes = end > 0 ? static_cast<std::uint64_t>(end) : 0;
}

void DaemonLog::rotate()
{
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
    if (_bytes <= kKeepLimitBytes) {
        ::unlink(previousFilePath().c_str());
        ::rename(filePath().c_str(), previousFilePath().c_str());
    } else {
        ::unlink(filePath().c_str());
    }
    _opened = false;
    _bytes = 0;
    openIfNeeded();
}

} // namespace orbvane::daemon
