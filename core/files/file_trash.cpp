/*
 * Moves deleted files into a trash folder under the root, keeping their relative folders and
 * adding a local-time stamp to the last name. No separate index is kept: restore() strips the
 * stamp to find the old place and gc() reads it to judge age, so the stamp pattern and the format
 * in stampOf() must agree. Moves in both directions go through relocate(), after a check that the
 * target is free. The coroutines wait for nothing but each other, so the disk work is done on the
 * calling thread.
 */
#include "core/files/file_trash.h"

#include "core/files/builtin_ignore.h"
#include "core/files/file_name_fit.h"
#include "core/files/file_stat.h"
#include "core/util/clock.h"
#include "core/util/path_confinement.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace orbvane {
namespace {

const QRegularExpression& stampPattern()
{
    static const QRegularExpression re(QStringLiteral("~(\\d{8})-(\\d{6})"));
    return re;
}

QString clean(const QString& path)
{
    return QDir::cleanPath(path);
}

// Looks at the link itself, so a dangling link still counts as present and its name as taken.
bool exists(const QString& path)
{
    return statPath(path, false).has_value();
}

// Removes a file, a link or a folder with everything below it; links are
// removed, never followed.
bool removeForGood(const QString& path)
{
    const auto st = statPath(path, false);
    if (!st)
        return true;
    if (st->isDir)
        return QDir(path).removeRecursively();
    return ::remove(path.toUtf8().constData()) == 0;
}

// Copies folders and regular files; links inside are left out.
bool copyTree(const QString& from, const QString& to)
{
    const auto st = statPath(from, false);
    if (!st)
        return false;
    if (st->isRegular)
        return QFile::copy(from, to);
    if (!st->isDir)
        return true;
    if (!QDir().mkpath(to))
        return false;
    const QDir dir(from);
    const auto names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!copyTree(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name))
            return false;
    }
    return true;
}

// Renames, or copies and deletes when the rename cannot cross file systems.
bool relocate(const QString& from, const QString& to)
{
    // rename() replaces an existing file silently, which is why both callers check the target
    // first.
    if (::rename(from.toUtf8().constData(), to.toUtf8().constData()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    // The source goes only after the whole copy succeeded; after a failed copy the partial target
    // is removed and the source stays.
    if (!copyTree(from, to)) {
        removeForGood(to);
        return false;
    }
    return removeForGood(from);
}

} // namespace

FileTrash::FileTrash(QString root, int retentionDays, const Clock* clock)
    : _root(std::move(root)), _retentionDays(retentionDays), _clock(clock)
{
}

qint64 FileTrash::nowMs() const
{
    static const SystemClock systemClock;
    return (_clock ? _clock : &systemClock)->nowMs();
}

QString FileTrash::trashPath() const
{
    return clean(_root) + QLatin1Char('/') + QString::fromUtf16(kTrashFolderName);
}

std::optional<QString> FileTrash::relativeToRoot(const QString& path) const
{
    auto rel = PathConfinement::relativePath(_root, path);
    if (rel)
        rel->replace(QLatin1Char('\\'), QLatin1Char('/'));
    return rel;
}

bool FileTrash::isRootOrAbove(const QString& path) const
{
    // The file system's root holds every root, even an unset one.
    return clean(path) == QLatin1String("/") || PathConfinement::isLexicallyInside(path, _root);
}

// Tests the parent folder rather than PATH itself, so a link lying in the root can be trashed
// wherever it points. A root with no canonical form refuses every path.
bool FileTrash::reachedFromInside(const QString& path) const
{
    const QString root = PathConfinement::canonical(_root);
    return !root.isEmpty() && PathConfinement::resolvesInside(root, QFileInfo(path).path());
}

QString FileTrash::stampOf(const QDateTime& local)
{
    return local.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

// "report.txt" becomes "report~STAMP.txt". A stem too long for the limit is cut to make room, and
// restore() brings it back cut.
QString FileTrash::stampedName(const QString& name, const QString& stamp)
{
    return FileNameFit::withInsert(name, QLatin1Char('~') + stamp);
}

std::optional<QDateTime> FileTrash::stampTimeIn(const QString& name)
{
    const auto match = stampPattern().match(name);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(match.captured(1), QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(match.captured(2), QStringLiteral("HHmmss"));
    // Eight digits can still name no real day, such as one in month 13, and then count as no
    // stamp.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::LocalTime);
}

QCoro::Task<void> FileTrash::ensureChrome() const
{
    // An empty root would put the trash folder directly under "/".
    if (_root.isEmpty())
        co_return;
    QDir().mkpath(trashPath());
}

QCoro::Task<bool> FileTrash::moveIn(QString path) const
{
    const MoveResult result = co_await moveInWithTarget(std::move(path));
    co_return result.ok;
}

QCoro::Task<FileTrash::MoveResult> FileTrash::moveInWithTarget(QString path) const
{
    co_return moveInNow(path);
}

// The refusals come before any removal, so a path that is the root, holds it or is not reached
// from inside it is never deleted. A result that is ok but has no target means the trash holds
// nothing new: the path was missing or was removed for good.
FileTrash::MoveResult FileTrash::moveInNow(const QString& path) const
{
    if (!exists(path))
        return MoveResult{.ok = true};
    // Moving the shared root (or a folder holding it) into its own trash
    // would take every file with it, and cannot land inside itself.
    if (isRootOrAbove(path))
        return MoveResult{.ok = false};
    const QString p = clean(path);
    if (!reachedFromInside(p))
        return MoveResult{.ok = false};
    const QString trash = trashPath();
    if (PathConfinement::isLexicallyInside(trash, p) || _retentionDays <= 0)
        return MoveResult{.ok = removeForGood(p)};

    QString rel = relativeToRoot(p).value_or(QFileInfo(p).fileName());
    const qsizetype slash = rel.lastIndexOf(QLatin1Char('/'));
    // "docs/a.txt" splits into "docs/" and "a.txt"; without a slash the index is -1, which gives
    // an empty folder and the whole name.
    const QString folder = rel.left(slash + 1);
    const QString name = rel.mid(slash + 1);
    // Two deletions of one path within a second would get the same name;
    // the later one takes the next free second so the earlier one survives.
    QDateTime when = QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::LocalTime);
    QString target;
    for (int attempt = 0; attempt < 3600; ++attempt) {
        target = trash + QLatin1Char('/') + folder + stampedName(name, stampOf(when.addSecs(attempt)));
        if (!exists(target))
            break;
    }
    // The loop ends either on a free name or after an hour's worth of taken ones; this tells the
    // two apart.
    if (exists(target))
        return MoveResult{.ok = false};
    if (!QDir().mkpath(QFileInfo(target).path()))
        return MoveResult{.ok = false};
    if (!relocate(p, target))
        return MoveResult{.ok = false};
    return MoveResult{.ok = true, .target = target};
}

QCoro::Task<std::optional<QString>> FileTrash::restore(QString item) const
{
    const QString p = clean(item);
    auto below = PathConfinement::relativePath(trashPath(), p);
    if (!below)
        co_return std::nullopt;
    QString rel = *below;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts = rel.split(QLatin1Char('/'));
    // Every part is searched, since an item inside a trashed folder has the stamp on the folder:
    // "docs~STAMP/a.txt" goes back to "docs/a.txt". A part that was nothing but a stamp leaves no
    // name, and the restore is refused.
    for (QString& part : parts) {
        const auto match = stampPattern().match(part);
        if (match.hasMatch())
            part.remove(match.capturedStart(0), match.capturedLength(0));
        if (part.isEmpty())
            co_return std::nullopt;
    }
    const QString target = clean(_root) + QLatin1Char('/') + parts.join(QLatin1Char('/'));
    if (exists(target) || !exists(p))
        co_return std::nullopt;
    if (!QDir().mkpath(QFileInfo(target).path()) || !relocate(p, target))
        co_return std::nullopt;
    co_return target;
}

QCoro::Task<int> FileTrash::gc() const
{
    const QString trash = trashPath();
    const auto trashStat = statPath(trash, false);
    if (!trashStat || !trashStat->isDir || _retentionDays <= 0)
        co_return 0;
    const qint64 now = nowMs();
    // Widened before multiplying: 30 days are 2,592,000,000 ms, past the range of a 32-bit int.
    const qint64 limitMs = qint64(_retentionDays) * 86400000;
    int purged = 0;
    QDirIterator files(trash, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const auto st = statPath(path, false);
        if (!st || !st->isRegular)
            continue;
        std::optional<qint64> deletedAt;
        const QStringList parts = path.mid(trash.size() + 1).split(QLatin1Char('/'));
        // Searches from the file's own name upward, so a file without a stamp takes that of the
        // nearest stamped folder above it.
        for (auto it = parts.crbegin(); it != parts.crend() && !deletedAt; ++it) {
            if (const auto stamp = stampTimeIn(*it))
                deletedAt = stamp->toMSecsSinceEpoch();
        }
        // Renaming keeps the modification time, so an old file moved in without a stamp could look
        // overdue at once; the later of the two times avoids judging by that alone.
        if (!deletedAt)
            deletedAt = std::max(st->ctimeMs, st->mtimeMs);
        if (now - *deletedAt > limitMs && QFile::remove(path))
            ++purged;
    }
    QStringList folders;
    QDirIterator dirs(trash, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (dirs.hasNext()) {
        const QString path = dirs.next();
        if (!statPath(path, false).value_or(FileStat{}).isDir)
            continue;
        folders.append(path);
    }
    // A folder's path is longer than its parent's, so this order reaches children before parents.
    // rmdir() removes empty folders only, so one that still holds something stays.
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& folder : std::as_const(folders))
        QDir().rmdir(folder);
    co_return purged;
}

QCoro::Task<qint64> FileTrash::sizeBytes() const
{
    const QString trash = trashPath();
    // A missing trash folder and one that is itself a link both count as size 0.
    if (!statPath(trash, false).value_or(FileStat{}).isDir)
        co_return 0;
    qint64 total = 0;
    QDirIterator files(trash, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const auto st = statPath(files.next(), false);
        if (st && st->isRegular)
            total += st->size;
    }
    co_return total;
}

// Takes the trash folder itself as well; ensureChrome() or the next move in creates it again.
QCoro::Task<void> FileTrash::empty() const
{
    const QString trash = trashPath();
    if (statPath(trash, false))
        removeForGood(trash);
    co_return;
}

} // namespace orbvane
