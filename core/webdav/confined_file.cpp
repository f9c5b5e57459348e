/*
 * Opens a file first and judges it afterwards through its descriptor, so the checks and later
 * reads concern the same object. Both ways of opening end in openAt(), which closes the descriptor
 * on refusal and otherwise passes it to a ConfinedFile that closes it on destruction.
 */
#include "core/webdav/confined_file.h"

#include "core/util/path_confinement.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbvane {
namespace {

// Where the open descriptor really leads, from the kernel's own record.
QString openedPath(int fd)
{
    char target[PATH_MAX + 1];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), target, PATH_MAX);
    if (length <= 0)
        return {};
    // readlink() adds no terminating zero, so the length it returned has to bound the string.
    return QFile::decodeName(QByteArray(target, length));
}

} // namespace

std::shared_ptr<ConfinedFile> ConfinedFile::open(const QString& canonicalRoot, const QString& path)
{
    return openAt(canonicalRoot, AT_FDCWD, QFile::encodeName(path), true);
}

bool ConfinedFile::descriptorInside(const QString& canonicalRoot, int fd)
{
    return !canonicalRoot.isEmpty() && PathConfinement::isLexicallyInside(canonicalRoot, openedPath(fd));
}

std::shared_ptr<ConfinedFile> ConfinedFile::openAt(const QString& canonicalRoot, int folderFd, const QByteArray& name,
                                                   bool followLinks)
{
    // Non-blocking: opening a FIFO for reading would wait for a writer.
    const int fd = ::openat(folderFd, name.constData(),
                            O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !descriptorInside(canonicalRoot, fd)) {
        ::close(fd);
        return nullptr;
    }
    // The constructor is private, which rules out std::make_shared. The size is the one seen at
    // opening and does not follow later changes to the file.
    return std::shared_ptr<ConfinedFile>(new ConfinedFile(fd, static_cast<qint64>(info.st_size)));
}

ConfinedFile::~ConfinedFile()
{
    ::close(_fd);
}

// Leaves no file position behind, since pread() takes its own offset. A signal that interrupts the
// call leads to a retry, and a short read shrinks the buffer to the bytes received, so
// uninitialised bytes are never returned.
QByteArray ConfinedFile::read(qint64 offset, qint64 max) const
{
    QByteArray out(max, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::pread(_fd, out.data(), static_cast<size_t>(max), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        out.resize(got > 0 ? got : 0);
        return out;
    }
}

} // namespace orbvane
