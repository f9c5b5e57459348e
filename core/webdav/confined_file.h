#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace orbvane {

// A regular file of the share, opened once and checked as opened: the
// descriptor itself is confirmed to lie inside the root, so a link swapped
// in by name after the check can never lead elsewhere. Everything that
// serves the file (streams, thumbnails, validators) reads this descriptor
// and never opens the name again.
class ConfinedFile {
public:
    // None when nothing is there, it is not a regular file (a FIFO is never
    // waited on), or what was opened lies outside `canonicalRoot`.
    static std::shared_ptr<ConfinedFile> open(const QString& canonicalRoot, const QString& path);
    // The same for `name` in the folder open as `folderFd`; with
    // `followLinks` false a link there is refused.
    static std::shared_ptr<ConfinedFile> openAt(const QString& canonicalRoot, int folderFd, const QByteArray& name,
                                                bool followLinks);
    // Whether what the descriptor leads to lies inside `canonicalRoot`.
    static bool descriptorInside(const QString& canonicalRoot, int fd);
    ~ConfinedFile();
    ConfinedFile(const ConfinedFile&) = delete;
    ConfinedFile& operator=(const ConfinedFile&) = delete;

    int descriptor() const { return _fd; }
    qint64 size() const { return _size; }
    // Up to `max` bytes from `offset` (positioned reads: several readers may
    // share the file); empty at the end or on an error.
    QByteArray read(qint64 offset, qint64 max) const;

private:
    ConfinedFile(int fd, qint64 size) : _fd(fd), _size(size) {}

    int _fd = -1;
    qint64 _size = 0;
};

} // namespace orbvane
