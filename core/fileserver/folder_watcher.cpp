/*
 * Turns inotify events for a folder tree into changed() signals that carry absolute paths. start()
 * opens a nonblocking descriptor, watches the root and the folders below it, and only then
 * attaches the notifier whose activation drains the queue. An event names just a watch descriptor
 * and a child, so the map from descriptor to folder is what paths are built from, and it has to
 * follow the kernel's watches as folders come and go.
 */
#include "core/fileserver/folder_watcher.h"

#include "core/util/log_categories.h"

#include <QDirIterator>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace orbvane {

namespace {

// The last two flags are not events but conditions for adding a watch: it fails on a path that is
// no directory or is a symlink.
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                             IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

} // namespace

FolderWatcher::FolderWatcher(QString root, QString excluded, std::optional<int> watchLimit, QObject* parent)
    : QObject(parent), _root(std::move(root)), _excluded(std::move(excluded)), _watchLimit(watchLimit)
{
}

FolderWatcher::~FolderWatcher()
{
    _close();
}

bool FolderWatcher::start()
{
    // A second start() begins afresh; otherwise the earlier descriptor and its watches would leak.
    _close();
    _fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (_fd < 0) {
        qCWarning(lcFileServer).noquote() << "inotify unavailable:" << QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!_watchTree(_root)) {
        _close();
        return false;
    }
    _notifier = new QSocketNotifier(_fd, QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &FolderWatcher::_readEvents);
    return true;
}

bool FolderWatcher::_isExcluded(const QString& path) const
{
    // The added slash keeps siblings apart: with "/r/bin" excluded, "/r/bin/x" is excluded too but
    // "/r/bin2" is not.
    return !_excluded.isEmpty() && (path == _excluded || path.startsWith(_excluded + QLatin1Char('/')));
}

bool FolderWatcher::_watchTree(const QString& folder)
{
    if (_isExcluded(folder))
        return true;
    if (!_watch(folder))
        return false;
    QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString sub = it.next();
        if (it.fileInfo().isSymLink() || _isExcluded(sub))
            continue;
        if (!_watch(sub))
            return false;
    }
    return true;
}

bool FolderWatcher::_watch(const QString& folder)
{
    if (_watchLimit && _folders.size() >= *_watchLimit) {
        qCWarning(lcFileServer).noquote() << "no watch on" << folder << ": watch limit" << *_watchLimit << "reached";
        return false;
    }
    const int wd = inotify_add_watch(_fd, QFile::encodeName(folder).constData(), kEvents);
    if (wd < 0) {
        qCWarning(lcFileServer).noquote()
            << "no watch on" << folder << ":" << QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // inotify returns the same descriptor for a folder it already watches, so watching one twice
    // updates its path here instead of adding an entry.
    _folders.insert(wd, folder);
    return true;
}

void FolderWatcher::_unwatchTree(const QString& folder)
{
    for (auto it = _folders.begin(); it != _folders.end();) {
        if (it.value() == folder || it.value().startsWith(folder + QLatin1Char('/'))) {
            // Events still queued for this descriptor find no folder in the map afterwards and are
            // dropped.
            inotify_rm_watch(_fd, it.key());
            it = _folders.erase(it);
        } else {
            ++it;
        }
    }
}

void FolderWatcher::_readEvents()
{
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        // The descriptor is nonblocking, so an emptied queue gives -1 here and ends the loop
        // instead of stalling the event loop.
        const ssize_t got = ::read(_fd, buffer, sizeof buffer);
        if (got <= 0)
            return;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Records vary in length: a 16-byte header with a name field of 32 bytes moves the
            // position on by 48.
            at += ssize_t(sizeof(inotify_event) + event->len);
            // The kernel has dropped events and cannot say which, so the root is reported in place
            // of the lost paths.
            if (event->mask & IN_Q_OVERFLOW) {
                emit changed(_root);
                continue;
            }
            if (event->mask & IN_IGNORED) {
                _folders.remove(event->wd);
                continue;
            }
            const QString folder = _folders.value(event->wd);
            if (folder.isEmpty())
                continue;
            // A length of zero means that the event concerns the watched folder itself, not a
            // child.
            const QString path = event->len > 0 ? folder + QLatin1Char('/') + QFile::decodeName(event->name) : folder;
            if (_isExcluded(path))
                continue;
            // A folder that leaves takes its watches along: they would report
            // its old path, even from inside the trash.
            if ((event->mask & IN_ISDIR) && (event->mask & IN_MOVED_FROM))
                _unwatchTree(path);
            // A folder that arrives is watched with everything already in
            // it; one that cannot be watched is still seen by the poll.
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)))
                _watchTree(path);
            emit changed(path);
        }
    }
}

void FolderWatcher::_close()
{
    // The notifier goes before the descriptor is closed, as it must not listen on a closed one.
    delete _notifier;
    _notifier = nullptr;
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
    _folders.clear();
}

} // namespace orbvane
