#include "core/webdav/zip_archive_writer.h"

#include "core/webdav/dav_path.h"
#include "core/webdav/upload_temp_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace orbvane {
namespace {

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_write_free)>;
using EntryPtr = std::unique_ptr<archive_entry, decltype(&archive_entry_free)>;

tl::unexpected<QString> archiveError(archive* zip)
{
    return tl::unexpected(QString::fromUtf8(archive_error_string(zip)));
}

tl::expected<void, QString> addFile(archive* zip, const QString& path, const QString& name, const QFileInfo& info)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return tl::unexpected(QStringLiteral("cannot read %1").arg(path));
    EntryPtr entry(archive_entry_new(), &archive_entry_free);
    archive_entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), info.size());
    archive_entry_set_mtime(entry.get(), info.lastModified().toSecsSinceEpoch(), 0);
    if (archive_write_header(zip, entry.get()) != ARCHIVE_OK)
        return archiveError(zip);
    constexpr qint64 kChunk = 256 * 1024;
    qint64 left = info.size();
    while (left > 0) {
        const QByteArray chunk = file.read(std::min(kChunk, left));
        if (chunk.isEmpty())
            break;
        if (archive_write_data(zip, chunk.constData(), static_cast<size_t>(chunk.size())) < 0)
            return archiveError(zip);
        left -= chunk.size();
    }
    return {};
}

tl::expected<void, QString> addFolder(archive* zip, const QString& name, const QFileInfo& info)
{
    EntryPtr entry(archive_entry_new(), &archive_entry_free);
    archive_entry_set_pathname_utf8(entry.get(), (name + '/').toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFDIR);
    archive_entry_set_perm(entry.get(), 0755);
    archive_entry_set_mtime(entry.get(), info.lastModified().toSecsSinceEpoch(), 0);
    if (archive_write_header(zip, entry.get()) != ARCHIVE_OK)
        return archiveError(zip);
    return {};
}

} // namespace

tl::expected<void, QString> ZipArchiveWriter::write(const QString& folder, const QString& zipPath,
                                                    const QString& canonicalRoot)
{
    ArchivePtr zip(archive_write_new(), &archive_write_free);
    archive_write_set_format_zip(zip.get());
    // Speed matters more than size here: most shared files (photos, video)
    // do not compress anyway.
    archive_write_set_options(zip.get(), "zip:compression-level=1");
    if (archive_write_open_filename(zip.get(), QFile::encodeName(zipPath).constData()) != ARCHIVE_OK)
        return archiveError(zip.get());
    const QDir base(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    tl::expected<void, QString> added;
    while (added && it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = base.relativeFilePath(path);
        // A half-written upload is not part of the folder yet.
        if (UploadTempFiles::isTempName(info.fileName()))
            continue;
        if (info.isSymLink()) {
            if (!info.isFile() || !DavPath::resolvesInside(canonicalRoot, path))
                continue;
            added = addFile(zip.get(), path, name, QFileInfo(info.canonicalFilePath()));
        } else if (info.isDir()) {
            added = addFolder(zip.get(), name, info);
        } else if (info.isFile()) {
            added = addFile(zip.get(), path, name, info);
        }
    }
    if (archive_write_close(zip.get()) != ARCHIVE_OK && added)
        return archiveError(zip.get());
    return added;
}

} // namespace orbvane
