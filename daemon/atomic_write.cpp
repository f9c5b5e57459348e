/*
 * Writes the new content to a temporary file beside the target and renames it over the target as
 * the last step, so a failure before that leaves the old file as it was. Failed steps remove the
 * temporary file.
 */
#include "daemon/atomic_write.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbvane::daemon {

namespace {

bool writeAllBytes(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // write may take fewer bytes than asked, so the loop goes on with the rest.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

std::string writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode)
{
    std::string pattern = path + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    const bool ok = ::fchmod(fd, mode) == 0 && writeAllBytes(fd, bytes) && ::fsync(fd) == 0;
    // errno is saved at once because close and unlink may overwrite it before the text is made.
    const int writeErrno = errno;
    if (::close(fd) != 0 && ok) {
        const int closeErrno = errno;
        ::unlink(name.data());
        return std::strerror(closeErrno);
    }
    if (!ok) {
        ::unlink(name.data());
        return std::strerror(writeErrno);
    }
    if (::rename(name.data(), path.c_str()) != 0) {
        const int renameErrno = errno;
        ::unlink(name.data());
        return std::strerror(renameErrno);
    }
    return {};
}

} // namespace orbvane::daemon
