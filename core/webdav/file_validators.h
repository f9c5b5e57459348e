#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct stat;

namespace orbvane {

// What HTTP clients compare to tell whether a file changed: a strong entity
// tag made of its size and modification time, and that time as a date.
// Resuming a download and revalidating a cached copy both rest on them.
class FileValidators {
public:
    // None when nothing is at the path.
    static std::optional<FileValidators> of(const QString& path);
    // The same for an open file.
    static std::optional<FileValidators> ofDescriptor(int fd);

    QByteArray etag() const { return _etag; }
    QByteArray lastModified() const;

    // "If-Match": "*" or a listed tag that equals this one (strong compare).
    bool matchesIfMatch(const QByteArray& header) const;
    // "If-None-Match": "*" or a listed tag equal to this one, weak tags
    // included (weak compare).
    bool matchesIfNoneMatch(const QByteArray& header) const;
    // The WebDAV "If" header: true when one of its lists holds. Entity tags
    // are compared with this file's (weakly); no lock is ever held, so a
    // lock token always stands, except "DAV:no-lock", which never does.
    // Resource tags before a list are not told apart: they name this file.
    static bool ifHeaderHolds(const QByteArray& header, const std::optional<FileValidators>& current);
    // "If-Modified-Since": true when the file has not changed since the date
    // (a date that cannot be read counts as changed).
    bool unmodifiedSince(const QByteArray& header) const;
    // "If-Range": a range may be served only while the tag (strong compare)
    // or the exact date still fits.
    bool rangeStillValid(const QByteArray& header) const;

private:
    static FileValidators fromStat(const struct stat& info);
    FileValidators(QByteArray etag, qint64 mtimeSecs) : _etag(std::move(etag)), _mtimeSecs(mtimeSecs) {}

    QByteArray _etag;
    qint64 _mtimeSecs = 0;
};

} // namespace orbvane
