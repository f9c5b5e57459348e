#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class QSocketNotifier;

namespace orbvane {

// A recursive inotify watch of a folder tree: one watch per folder, and
// folders that appear later are watched as they arrive. Everything at or
// below `excluded` is neither watched nor reported. `watchLimit` caps the
// watches as the system's "max_user_watches" does. Lives on the event loop.
class FolderWatcher : public QObject {
    Q_OBJECT
public:
    FolderWatcher(QString root, QString excluded, std::optional<int> watchLimit = std::nullopt,
                  QObject* parent = nullptr);
    ~FolderWatcher() override;
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // False when inotify is unavailable or a folder of the tree could not be
    // watched (the root missing, "max_user_watches" used up); the watcher
    // then holds nothing and reports nothing.
    bool start();
    int watchCount() const { return int(_folders.size()); }

signals:
    // An entry changed; `path` is absolute.
    void changed(const QString& path);

private:
    bool _isExcluded(const QString& path) const;
    bool _watchTree(const QString& folder);
    bool _watch(const QString& folder);
    void _unwatchTree(const QString& folder);
    void _readEvents();
    void _close();

    QString _root;
    QString _excluded;
    std::optional<int> _watchLimit;
    int _fd = -1;
    QSocketNotifier* _notifier = nullptr;
    // Watch descriptor to the folder it watches.
    QHash<int, QString> _folders;
};

} // namespace orbvane
