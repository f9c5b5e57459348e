#pragma once

#include <QDateTime>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace orbvane {

class Clock;

// The trash of one shared root: deleted or overwritten items move to
// "Корзина" at the top of the root, under their relative folder path, with
// "~YYYYMMDD-HHMMSS" (local time of the deletion) inserted before the
// extension, and are purged after the retention days. A retention of 0
// keeps nothing: deletions are final at once. A plain value; every
// operation checks the disk right before it acts.
class FileTrash {
public:
    // `clock` must outlive the value; none means the system clock.
    FileTrash(QString root, int retentionDays, const Clock* clock = nullptr);

    const QString& root() const { return _root; }
    int retentionDays() const { return _retentionDays; }
    QString trashPath() const;

    // Where a move into the trash put the item: the stamped path inside the
    // trash, or empty when the item was deleted for good or was not there.
    struct MoveResult {
        bool ok = false;
        QString target{};
    };

    QCoro::Task<void> ensureChrome() const;
    // True when the path is gone from its place (or was never there). The
    // shared root itself, and any folder holding it, is refused, and so is
    // an entry whose folder lies outside the root once links are resolved
    // (reached through a folder link that leads out): it is not the root's
    // to delete, and in the trash the WebDAV server would serve it.
    QCoro::Task<bool> moveIn(QString path) const;
    QCoro::Task<MoveResult> moveInWithTarget(QString path) const;
    // The same, done at once: a big folder, or one that must be copied to
    // another file system, takes long, so callers on the loop run it on a
    // worker.
    MoveResult moveInNow(const QString& path) const;
    // Puts an item of the trash back where it was deleted from, with the
    // stamps taken out of its path. None when that place is taken, the item
    // is missing or lies outside the trash: nothing is overwritten.
    QCoro::Task<std::optional<QString>> restore(QString item) const;
    // Purges files deleted more than the retention days ago; answers how
    // many files went.
    QCoro::Task<int> gc() const;
    QCoro::Task<qint64> sizeBytes() const;
    QCoro::Task<void> empty() const;

    // "YYYYMMDD-HHMMSS" of a local time.
    static QString stampOf(const QDateTime& local);
    // The name with "~" and the stamp before its extension (a leading dot
    // alone is no extension), its stem shortened when the result would not
    // fit one name.
    static QString stampedName(const QString& name, const QString& stamp);
    // The local time of the first stamp in a name; none without one.
    static std::optional<QDateTime> stampTimeIn(const QString& name);

private:
    qint64 nowMs() const;
    std::optional<QString> relativeToRoot(const QString& path) const;
    bool isRootOrAbove(const QString& path) const;
    // Whether the folder holding PATH, links resolved, lies inside the root.
    bool reachedFromInside(const QString& path) const;

    QString _root;
    int _retentionDays;
    const Clock* _clock;
};

} // namespace orbvane
