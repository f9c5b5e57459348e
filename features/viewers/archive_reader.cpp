/*
 * Reads archives through libarchive in two separate passes: one lists the entry headers, the other
 * finds a single entry again and writes it out. Both open the file anew through openReader(),
 * which picks the format from the file's name, and both decode entry names the same way, so a name
 * from the listing finds its entry. The limits are checked while reading, and exceeding one gives
 * up the whole result rather than a part of it. Name handling is separate: one function makes
 * names comparable as paths, another makes a file name for the copy.
 */
#include "features/viewers/archive_reader.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace orbvane {
namespace {

constexpr qsizetype kBlockBytes = 64 * 1024;

struct ArchiveCloser {
    // archive_read_free() also closes the archive, so each early return releases the file.
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

// A reader for exactly the format the name says; none for other names.
ArchivePtr openReader(const QString& path)
{
    // One format and at most one decompression filter are enabled, so gzip data under a plain
    // ".tar" name is not unpacked.
    const ArchiveFormat format = archiveFormatOf(path);
    if (format == ArchiveFormat::unsupported)
        return {};
    ArchivePtr reader(archive_read_new());
    if (format == ArchiveFormat::zip) {
        archive_read_support_format_zip(reader.get());
    } else {
        archive_read_support_format_tar(reader.get());
        switch (format) {
        case ArchiveFormat::tarGz:
            archive_read_support_filter_gzip(reader.get());
            break;
        case ArchiveFormat::tarBz2:
            archive_read_support_filter_bzip2(reader.get());
            break;
        case ArchiveFormat::tarXz:
            archive_read_support_filter_xz(reader.get());
            break;
        default:
            break;
        }
    }
    const QByteArray local = QFile::encodeName(path);
    if (archive_read_open_filename(reader.get(), local.constData(), kBlockBytes) != ARCHIVE_OK)
        return {};
    return reader;
}

// The UTF-8 form is null when the stored name cannot be converted; the raw bytes are then used.
// The pointer belongs to the entry and must be used before the next header is read.
const char* rawEntryName(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return utf8;
    return archive_entry_pathname(entry);
}

QString entryName(archive_entry* entry)
{
    const char* raw = rawEntryName(entry);
    return raw ? QString::fromUtf8(raw) : QString();
}

bool endsWithAny(const QString& lower, std::initializer_list<const char*> endings)
{
    for (const char* ending : endings) {
        if (lower.endsWith(QLatin1String(ending)))
            return true;
    }
    return false;
}

} // namespace

// Looks only at the end of the name, so a full path works too. "A.TGZ" is tarGz, while "notes.gz"
// is unsupported, as it does not promise a tar inside.
ArchiveFormat archiveFormatOf(const QString& name)
{
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String(".zip")))
        return ArchiveFormat::zip;
    if (lower.endsWith(QLatin1String(".tar")))
        return ArchiveFormat::tar;
    if (endsWithAny(lower, {".tar.gz", ".tgz"}))
        return ArchiveFormat::tarGz;
    if (endsWithAny(lower, {".tar.bz2", ".tbz", ".tbz2"}))
        return ArchiveFormat::tarBz2;
    if (endsWithAny(lower, {".tar.xz", ".txz"}))
        return ArchiveFormat::tarXz;
    return ArchiveFormat::unsupported;
}

ArchiveListing readArchiveListing(const QString& path, const ArchiveLimits& limits)
{
    ArchivePtr reader = openReader(path);
    if (!reader)
        return {kArchiveUnsupported, {}};
    ArchiveListing listing;
    qint64 namesBytes = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // libarchive's codes fall as they get worse, so this catches failed and fatal. A warning
        // still leaves a usable entry.
        if (status < ARCHIVE_WARN)
            return {kArchiveUnsupported, {}};
        // Tested before the append: with a limit of 3, three entries pass and the fourth header is
        // refused.
        if (listing.entries.size() >= limits.maxEntries)
            return {kArchiveTooLarge, {}};
        // What the decompressors have produced so far, the skipped data
        // of earlier entries included.
        if (archive_filter_bytes(reader.get(), 0) > limits.maxListedBytes)
            return {kArchiveTooLarge, {}};
        // Names are kept for the whole listing, so they count on their own.
        const char* raw = rawEntryName(entry);
        // Counting stops one byte past the limit, which is enough to show that a name is too long:
        // with a limit of 4, a name of 10 bytes counts as 5.
        const qint64 nameBytes = raw ? qint64(qstrnlen(raw, size_t(limits.maxNameBytes) + 1)) : 0;
        namesBytes += nameBytes;
        if (nameBytes > limits.maxNameBytes || namesBytes > limits.maxNamesBytes)
            return {kArchiveTooLarge, {}};
        listing.entries.append(
            {entryName(entry), qint64(archive_entry_size(entry)), archive_entry_filetype(entry) == AE_IFDIR});
    }
    // Looking for the end skips the last entry's data after the check in the loop, so the total is
    // tested once more.
    if (archive_filter_bytes(reader.get(), 0) > limits.maxListedBytes)
        return {kArchiveTooLarge, {}};
    return listing;
}

// Backslashes are turned first, so that doubled ones collapse as well: ".\docs\\a.txt" becomes
// "./docs//a.txt", then "./docs/a.txt", then "docs/a.txt". A trailing slash is kept, as the folder
// tree recognises folders by it.
QString normalizeArchiveName(const QString& name)
{
    QString normal = name;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression slashes(QStringLiteral("/{2,}"));
    normal.replace(slashes, QStringLiteral("/"));
    // Repeats because removing one prefix can uncover another: "/./a" becomes "./a", then "a".
    for (;;) {
        if (normal.startsWith(QLatin1String("./")))
            normal.remove(0, 2);
        else if (normal.startsWith(QLatin1Char('/')))
            normal.remove(0, 1);
        else
            return normal;
    }
}

// Keeps the last part and replaces characters that have a meaning in paths or are barred on some
// systems: "docs/a:b.txt" gives "a_b.txt". A name ending in a slash leaves nothing and gives "_".
QString extractedFileName(const QString& entryName)
{
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|]"));
    const QString normal = normalizeArchiveName(entryName);
    QString last = normal.mid(normal.lastIndexOf(QLatin1Char('/')) + 1);
    last.replace(unsafe, QStringLiteral("_"));
    // "." and ".." would name the folder itself or its parent.
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        last = QStringLiteral("_");
    return last;
}

std::optional<QString> extractArchiveEntry(const QString& path, const QString& wanted, const QString& folder,
                                           const ArchiveLimits& limits)
{
    ArchivePtr reader = openReader(path);
    if (!reader)
        return std::nullopt;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        // The end of the archive counts as failure here: it means that the entry was not found.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return std::nullopt;
        // The first regular file of that name is taken; a folder or a link with the same name is
        // passed over.
        if (entryName(entry) == wanted && archive_entry_filetype(entry) == AE_IFREG)
            break;
    }
    // Refuses by the declared size before anything is written. The header may lack a size or state
    // a wrong one, so the loop below counts the real bytes too.
    if (archive_entry_size(entry) > limits.maxExtractBytes)
        return std::nullopt;
    const QString target = QDir(folder).filePath(extractedFileName(wanted));
    // QSaveFile writes to a temporary file and puts it in place at commit(). Each return before
    // that discards it, so a failed extraction leaves no partial copy under the target name.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return std::nullopt;
    QByteArray block(kBlockBytes, Qt::Uninitialized);
    qint64 written = 0;
    for (;;) {
        const la_ssize_t got = archive_read_data(reader.get(), block.data(), size_t(block.size()));
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        written += got;
        // The count includes this block before it is written, so the output never grows past the
        // limit; a total exactly at the limit passes.
        if (written > limits.maxExtractBytes || out.write(block.constData(), got) != got)
            return std::nullopt;
    }
    if (!out.commit())
        return std::nullopt;
    return target;
}

} // namespace orbvane
