#include "daemon/support_folder.h"

#include "daemon/folder_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbvane::daemon {

namespace {

std::string octal(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why the open file is not the daemon's alone: another owner, or a
// write bit for group or others. Empty when it is.
std::string ownershipProblem(const struct stat& st, bool rootMayOwn)
{
    const uid_t self = ::geteuid();
    if (st.st_uid != self && !(rootMayOwn && st.st_uid == 0))
        return "is owned by uid " + std::to_string(st.st_uid) + ", not by " + (rootMayOwn ? "root or " : "") +
               "the daemon's user (uid " + std::to_string(self) + ")";
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return "is writable by group or others (mode " + octal(st.st_mode) + ")";
    return {};
}

// Opens the folder name in parentFd (path names it in messages) and checks
// it. The check is made on the open folder, so what is checked is what is
// used afterwards.
UniqueFd openTrustedFolder(int parentFd, const std::string& name, const std::string& path, std::string& error)
{
    UniqueFd fd(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        const int openErrno = errno;
        struct stat st {};
        if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            error = path + " is a symbolic link";
        else if (openErrno == ENOTDIR)
            error = path + " is not a folder";
        else
            error = path + ": " + std::strerror(openErrno);
        return fd;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return UniqueFd();
    }
    if (const std::string problem = ownershipProblem(st, false); !problem.empty()) {
        error = path + " " + problem;
        return UniqueFd();
    }
    return fd;
}

// mkdir of every missing folder on the way to path, each given mode
// whatever the umask. False with error set when one cannot be made.
bool createFolderWithParents(const std::string& path, mode_t mode, std::string& error)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string partial = path.substr(0, slash);
        if (::mkdir(partial.c_str(), mode) == 0) {
            const UniqueFd made(::open(partial.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!made || ::fchmod(made.get(), mode) != 0) {
                error = partial + ": " + std::strerror(errno);
                return false;
            }
        } else if (errno != EEXIST) {
            error = "cannot create " + partial + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos)
            return true;
    }
}

// The sub-folder name of parentFd, made with mode when missing, opened and
// checked; a folder made here gets exactly mode.
UniqueFd subFolder(int parentFd, const std::string& name, const std::string& path, mode_t mode, std::string& error)
{
    const bool made = ::mkdirat(parentFd, name.c_str(), mode) == 0;
    if (!made && errno != EEXIST) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return UniqueFd();
    }
    UniqueFd fd = openTrustedFolder(parentFd, name, path, error);
    if (fd && made && ::fchmod(fd.get(), mode) != 0) {
        error = path + ": " + std::strerror(errno);
        return UniqueFd();
    }
    return fd;
}

} // namespace

std::unique_ptr<SupportFolder> SupportFolder::open(const DaemonPaths& paths, std::string& error)
{
    std::unique_ptr<SupportFolder> folder(new SupportFolder(paths));
    if (!createFolderWithParents(paths.supportDir, 0755, error))
        return nullptr;
    folder->_support = openTrustedFolder(AT_FDCWD, paths.supportDir, paths.supportDir, error);
    if (!folder->_support)
        return nullptr;
    folder->_bin = subFolder(folder->supportFd(), "bin", paths.binDir(), 0755, error);
    if (!folder->_bin)
        return nullptr;
    folder->_run = subFolder(folder->supportFd(), "run", paths.dataDir(), 0700, error);
    if (!folder->_run)
        return nullptr;
    // It holds the configurations with the servers' keys.
    if (::fchmod(folder->runFd(), 0700) != 0) {
        error = "cannot restrict " + paths.dataDir() + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstatat(folder->runFd(), "boot", &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !openTrustedFolder(folder->runFd(), "boot", paths.bootDir(), error))
        return nullptr;
    return folder;
}

std::string SupportFolder::lock()
{
    std::string error;
    UniqueFd fd = openFileIn(runFd(), "helper.lock", O_RDWR | O_CREAT, 0600, error);
    const std::string path = _paths.dataDir() + "/helper.lock";
    if (!fd)
        return path + " " + error;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return "another orbvane-helper already serves " + _paths.supportDir + " (" + path + " is held)";
        return path + ": " + std::strerror(errno);
    }
    _lock = std::move(fd);
    return {};
}

UniqueFd SupportFolder::bootFolder(bool create, std::string& error) const
{
    if (create && ::mkdirat(runFd(), "boot", 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + _paths.bootDir() + ": " + std::strerror(errno);
        return UniqueFd();
    }
    UniqueFd fd = openTrustedFolder(runFd(), "boot", _paths.bootDir(), error);
    if (fd && ::fchmod(fd.get(), 0700) != 0) {
        error = _paths.bootDir() + ": " + std::strerror(errno);
        return UniqueFd();
    }
    return fd;
}

EngineExecutable SupportFolder::openEngine(const std::string& name) const
{
    EngineExecutable engine;
    // O_PATH: the daemon needs to run the file, not to read it.
    UniqueFd fd(::openat(binFd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        engine.error = std::strerror(errno);
        return engine;
    }
    engine.untrusted = true;
    if (S_ISLNK(st.st_mode))
        engine.error = "is a symbolic link";
    else if (!S_ISREG(st.st_mode))
        engine.error = "is not a regular file";
    else
        engine.error = ownershipProblem(st, true);
    if (engine.error.empty()) {
        engine.untrusted = false;
        engine.fd = std::move(fd);
    }
    return engine;
}

} // namespace orbvane::daemon
