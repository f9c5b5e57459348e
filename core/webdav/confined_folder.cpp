/*
 * Walks from the root to a folder, holding one descriptor at a time: each next component is opened
 * relative to the current one, which is then closed. The result carries either the last
 * descriptor, owned by the object, or a failure with its error code.
 */
#include "core/webdav/confined_folder.h"

#include "core/webdav/confined_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace orbvane {
namespace {

// O_DIRECTORY makes opening a plain file fail with ENOTDIR, which open() reports as
// blockedByAFile.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

} // namespace

ConfinedFolder ConfinedFolder::open(const QString& canonicalRoot, const QStringList& components, bool create)
{
    int fd = ::open(QFile::encodeName(canonicalRoot).constData(), kFolderFlags);
    if (fd < 0)
        return {-1, Failure::other, errno};
    if (!ConfinedFile::descriptorInside(canonicalRoot, fd)) {
        ::close(fd);
        return {-1, Failure::outside, EACCES};
    }
    // For components "a" and "b", "a" is opened from the root and "b" from "a". An empty list
    // yields the root itself. Folders already made stay in place when a later component fails.
    for (const QString& component : components) {
        const QByteArray name = QFile::encodeName(component);
        int next = ::openat(fd, name.constData(), kFolderFlags);
        if (next < 0 && errno == ENOENT && create) {
            // Made by another request meanwhile is as good as made here.
            if (::mkdirat(fd, name.constData(), 0777) == 0 || errno == EEXIST)
                next = ::openat(fd, name.constData(), kFolderFlags);
        }
        // Saved before close(), which may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (next < 0)
            return {-1, error == ENOTDIR ? Failure::blockedByAFile : Failure::other, error};
        fd = next;
        if (!ConfinedFile::descriptorInside(canonicalRoot, fd)) {
            ::close(fd);
            return {-1, Failure::outside, EACCES};
        }
    }
    return {fd, Failure::none, 0};
}

// The source is left with -1, so its destructor does not close the descriptor now owned here.
ConfinedFolder::ConfinedFolder(ConfinedFolder&& other) noexcept
    : _fd(std::exchange(other._fd, -1)), _failure(other._failure), _error(other._error)
{
}

ConfinedFolder& ConfinedFolder::operator=(ConfinedFolder&& other) noexcept
{
    if (this != &other) {
        if (_fd >= 0)
            ::close(_fd);
        _fd = std::exchange(other._fd, -1);
        _failure = other._failure;
        _error = other._error;
    }
    return *this;
}

ConfinedFolder::~ConfinedFolder()
{
    if (_fd >= 0)
        ::close(_fd);
}

int ConfinedFolder::release()
{
    return std::exchange(_fd, -1);
}

} // namespace orbvane
