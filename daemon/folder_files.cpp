/*
 * Opens, reads and replaces files by name relative to a folder's descriptor. Reading goes through
 * openFileIn, which refuses links and whatever is not a regular file. Writing fills a temporary
 * file beside the target and renames it over the target last, so a failure before that leaves the
 * old content in place.
 */
#include "daemon/folder_files.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbvane::daemon {

namespace {

bool writeAllBytes(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string freshName(const std::string& name)
{
    std::uint64_t random = 0;
    // Without kernel randomness the name is built from the pid in the upper 32 bits and the time
    // in the lower; O_EXCL in the caller still catches a clash.
    if (::getrandom(&random, sizeof random, 0) != sizeof random)
        random = static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(::time(nullptr));
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random));
    return name + ".tmp-" + suffix;
}

} // namespace

UniqueFd openFileIn(int dirFd, const std::string& name, int flags, mode_t mode, std::string& error)
{
    // O_NONBLOCK lets the open of a FIFO return at once, so that the type check below can refuse
    // it.
    UniqueFd fd(::openat(dirFd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
    if (!fd) {
        error = errno == ELOOP ? "is a symbolic link" : std::strerror(errno);
        return fd;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error = std::strerror(errno);
        return UniqueFd();
    }
    if (!S_ISREG(st.st_mode)) {
        error = "is not a regular file";
        return UniqueFd();
    }
    return fd;
}

std::optional<std::string> readFileIn(int dirFd, const std::string& name, std::size_t maxBytes)
{
    std::string error;
    const UniqueFd fd = openFileIn(dirFd, name, O_RDONLY, 0, error);
    if (!fd)
        return std::nullopt;
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
        // Checked after each read, so a file of exactly maxBytes passes, and an oversized one
        // costs at most one buffer beyond the limit.
        if (text.size() > maxBytes)
            return std::nullopt;
    }
}

std::string writeFileAtomically(int dirFd, const std::string& name, std::string_view bytes, mode_t mode)
{
    std::string temporary;
    UniqueFd fd;
    for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
        temporary = freshName(name);
        fd.reset(::openat(dirFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd && errno != EEXIST)
            break;
    }
    if (!fd)
        return std::strerror(errno);
    // fchmod sets the exact mode, which the umask could have narrowed at creation. The sync comes
    // before the rename, so the name never points at content not yet flushed.
    const bool ok = ::fchmod(fd.get(), mode) == 0 && writeAllBytes(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    const int writeErrno = errno;
    // Closed by hand to see a late write error; release keeps UniqueFd from closing the descriptor
    // again.
    const int closed = ::close(fd.release());
    const int closeErrno = errno;
    if (!ok || closed != 0) {
        ::unlinkat(dirFd, temporary.c_str(), 0);
        return std::strerror(ok ? closeErrno : writeErrno);
    }
    if (::renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) != 0) {
        const int renameErrno = errno;
        ::unlinkat(dirFd, temporary.c_str(), 0);
        return std::strerror(renameErrno);
    }
    return {};
}

} // namespace orbvane::daemon
