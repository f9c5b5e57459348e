/*
 * Measures names in UTF-8 bytes while cutting them in UTF-16 units, so that a result fits a byte
 * limit and still ends on a whole character.
 */
#include "core/files/file_name_fit.h"

#include "core/files/upload_temp_files.h"

namespace orbvane {
namespace {

qsizetype utf8Size(const QString& text)
{
    return text.toUtf8().size();
}

} // namespace

QString FileNameFit::withInsert(const QString& name, const QString& insert, qsizetype maxBytes)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString stem = dot > 0 ? name.left(dot) : name;
    QString extension = dot > 0 ? name.mid(dot) : QString();
    if (maxBytes - utf8Size(insert) - utf8Size(extension) < 1) {
        stem = name;
        extension.clear();
    }
    // With a limit of 23, a 16-byte insert and ".txt", 3 bytes remain, so "report.txt" keeps
    // "rep". The insert is not cut, so it must be shorter than the limit.
    const qsizetype room = maxBytes - utf8Size(insert) - utf8Size(extension);
    return cutToBytes(stem, room) + insert + extension;
}

QString FileNameFit::partPathFor(const QString& path)
{
    const QString part = path + QStringLiteral(".part");
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    // A 250-byte name plus ".part" takes 255 bytes and still fits; a 251-byte name does not.
    if (utf8Size(part.mid(slash + 1)) <= kMaxNameBytes)
        return part;
    return part.left(slash + 1) + UploadTempFiles::newName();
}

QString FileNameFit::cutToBytes(const QString& text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A surrogate pair is one character in two units and must be measured and kept as a whole.
        const bool pair = text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate();
        const qsizetype width = pair ? 2 : 1;
        const qsizetype size = utf8Size(text.mid(end, width));
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        end += width;
    }
    return text.left(end);
}

} // namespace orbvane
