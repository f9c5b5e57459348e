/*
 * Keeps one owner per descriptor: a move or release() leaves -1 behind, and reset() closes the
 * descriptor held before taking the next one.
 */
#include "daemon/unique_fd.h"

#include <utility>

#include <unistd.h>

namespace orbvane::daemon {

UniqueFd::~UniqueFd()
{
    reset();
}

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other)
        reset(std::exchange(other._fd, -1));
    return *this;
}

void UniqueFd::reset(int fd)
{
    if (_fd >= 0)
        ::close(_fd);
    _fd = fd;
}

int UniqueFd::release()
{
    return std::exchange(_fd, -1);
}

} // namespace orbvane::daemon
