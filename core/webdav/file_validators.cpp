/*
 * Derives a tag and a whole-second time from one stat result and answers the conditional request
 * headers from those two values alone. The path and descriptor factories both end in fromStat, so
 * one file state gives one tag however the file was reached. A date that cannot be parsed makes
 * its condition fail, which leads to a full answer rather than a wrong short one.
 */
#include "core/webdav/file_validators.h"

#include "core/http/http_date.h"

#include <QFile>
#include <QLocale>

#include <sys/stat.h>

namespace orbvane {
namespace {

// Splitting at bare commas suits the tags made here, which hold only hex digits, '-' and '.'
// between their quotes. Blank parts are dropped, so an empty header lists nothing and matches
// nothing.
QList<QByteArray> listedTags(const QByteArray& header)
{
    QList<QByteArray> tags;
    for (const QByteArray& part : header.split(',')) {
        const QByteArray tag = part.trimmed();
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

QByteArray withoutWeakMark(const QByteArray& tag)
{
    return tag.startsWith("W/") ? tag.mid(2) : tag;
}

// Only the IMF-fixdate form that this server sends itself; a client that
// echoes another form simply gets the full answer.
std::optional<qint64> parseHttpDate(const QByteArray& text)
{
    QDateTime time =
        QLocale::c().toDateTime(QString::fromLatin1(text.trimmed()), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!time.isValid())
        return std::nullopt;
    // The pattern takes 'GMT' as literal text, so the time comes out as local. Relabelling keeps
    // the clock digits and makes them UTC; without it the seconds would be off by the local
    // offset.
    time.setTimeSpec(Qt::UTC);
    return time.toSecsSinceEpoch();
}

} // namespace

std::optional<FileValidators> FileValidators::of(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return fromStat(info);
}

std::optional<FileValidators> FileValidators::ofDescriptor(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return fromStat(info);
}

FileValidators FileValidators::fromStat(const struct stat& info)
{
    // Size 4096 changed at 1700000000 s and 5 ns gives "1000-6553f100.5". The nanoseconds tell
    // apart two writes of equal size within one second, where the filesystem records them.
    const QByteArray etag = '"' + QByteArray::number(static_cast<qint64>(info.st_size), 16) + '-' +
                            QByteArray::number(static_cast<qint64>(info.st_mtim.tv_sec), 16) + '.' +
                            QByteArray::number(static_cast<qint64>(info.st_mtim.tv_nsec), 16) + '"';
    return FileValidators(etag, static_cast<qint64>(info.st_mtim.tv_sec));
}

QByteArray FileValidators::lastModified() const
{
    return httpDateFromEpoch(_mtimeSecs);
}

bool FileValidators::matchesIfMatch(const QByteArray& header) const
{
    for (const QByteArray& tag : listedTags(header))
        if (tag == "*" || tag == _etag)
            return true;
    return false;
}

bool FileValidators::matchesIfNoneMatch(const QByteArray& header) const
{
    for (const QByteArray& tag : listedTags(header))
        if (tag == "*" || withoutWeakMark(tag) == _etag)
            return true;
    return false;
}

// Conditions inside one pair of parentheses must all hold, while a single list that holds is
// enough, so the first such ')' ends the scan. A list left unclosed never counts.
bool FileValidators::ifHeaderHolds(const QByteArray& header, const std::optional<FileValidators>& current)
{
    bool inList = false;
    bool listHolds = true;
    bool negate = false;
    qsizetype i = 0;
    // Takes the text up to the closing mark and moves i past it. With no closing mark it takes the
    // rest and ends the scan.
    const auto until = [&](char close) {
        const qsizetype end = header.indexOf(close, i + 1);
        const QByteArray inner = header.mid(i + 1, end < 0 ? -1 : end - i - 1).trimmed();
        i = end < 0 ? header.size() : end + 1;
        return inner;
    };
    while (i < header.size()) {
        const char c = header.at(i);
        if (c == '(') {
            inList = true;
            listHolds = true;
            negate = false;
            ++i;
        } else if (c == ')') {
            if (inList && listHolds)
                return true;
            inList = false;
            ++i;
        } else if (c == '<') {
            // Read outside a list too, so that parentheses within a resource tag do not open one.
            const QByteArray token = until('>');
            if (inList) {
                // The second != flips the result after "Not": "Not <DAV:no-lock>" gives false !=
                // true and holds.
                listHolds = listHolds && ((token != "DAV:no-lock") != negate);
                negate = false;
            }
        } else if (c == '[') {
            const QByteArray tag = withoutWeakMark(until(']'));
            if (inList) {
                // With no current file no tag is the same, so a plain tag fails and a negated one
                // holds.
                const bool same = current && tag == current->_etag;
                listHolds = listHolds && (same != negate);
                negate = false;
            }
        } else if (inList && header.mid(i, 3).compare("Not", Qt::CaseInsensitive) == 0) {
            negate = true;
            i += 3;
        } else {
            ++i;
        }
    }
    return false;
}

bool FileValidators::unmodifiedSince(const QByteArray& header) const
{
    const auto since = parseHttpDate(header);
    return since && _mtimeSecs <= *since;
}

bool FileValidators::rangeStillValid(const QByteArray& header) const
{
    const QByteArray value = header.trimmed();
    if (value.startsWith('"') || value.startsWith("W/"))
        return value == _etag;
    const auto date = parseHttpDate(value);
    // Equality, not "no later than": a file replaced by an older one must not have its bytes
    // joined to the part already fetched.
    return date && *date == _mtimeSecs;
}

} // namespace orbvane
