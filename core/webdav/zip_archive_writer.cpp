/*
 * Packs one folder tree into a zip file on disk. The writer opens the top folder, checks the open
 * descriptor against the root, sets up the archive, then hands both to a walk that recurses
 * through subfolders. All entries go one after another into the same archive object, so a header
 * must be followed by its own data before the next entry starts. Errors and stop requests travel
 * back up as the unexpected value, while single entries that cannot be opened are left out and the
 * walk goes on.
 */
#include "core/webdav/zip_archive_writer.h"

#include "core/files/upload_temp_files.h"
#include "core/webdav/confined_file.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace orbvane {
namespace {

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_write_free)>;
using EntryPtr = std::unique_ptr<archive_entry, decltype(&archive_entry_free)>;

// Copies the text out at once, because it belongs to the archive and is gone when the archive is
// freed. A null text becomes a null QString.
tl::unexpected<QString> archiveError(archive* zip)
{
    return tl::unexpected(QString::fromUtf8(archive_error_string(zip)));
}

tl::unexpected<QString> stopped()
{
    return tl::unexpected(QStringLiteral("stopped"));
}

tl::expected<void, QString> addFile(archive* zip, const ConfinedFile& file, const QString& name, qint64 mtimeSecs,
                                    const std::stop_token& stop)
{
    EntryPtr entry(archive_entry_new(), &archive_entry_free);
    archive_entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    // The size goes into the header before any data, and the loop below reads no further than
    // file.size().
    archive_entry_set_size(entry.get(), file.size());
    archive_entry_set_mtime(entry.get(), mtimeSecs, 0);
    if (archive_write_header(zip, entry.get()) != ARCHIVE_OK)
        return archiveError(zip);
    constexpr qint64 kChunk = 256 * 1024;
    qint64 offset = 0;
    while (offset < file.size()) {
        if (stop.stop_requested())
            return stopped();
        // The last read is cut to what remains: a 600 KiB file is read as 256, 256 and 88 KiB.
        const QByteArray chunk = file.read(offset, std::min(kChunk, file.size() - offset));
        // Without this exit an empty read would leave the offset unchanged and the loop would
        // never end.
        if (chunk.isEmpty())
            break;
        if (archive_write_data(zip, chunk.constData(), static_cast<size_t>(chunk.size())) < 0)
            return archiveError(zip);
        offset += chunk.size();
    }
    return {};
}

tl::expected<void, QString> addFolder(archive* zip, const QString& name, qint64 mtimeSecs)
{
    EntryPtr entry(archive_entry_new(), &archive_entry_free);
    // The trailing slash marks a folder in a zip, and gives empty folders an entry of their own.
    archive_entry_set_pathname_utf8(entry.get(), (name + '/').toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFDIR);
    archive_entry_set_perm(entry.get(), 0755);
    archive_entry_set_mtime(entry.get(), mtimeSecs, 0);
    if (archive_write_header(zip, entry.get()) != ARCHIVE_OK)
        return archiveError(zip);
    return {};
}

// Walks a tree by descriptors: each folder is opened from its parent's
// descriptor without following links, each file is opened once and checked
// as opened, so a name swapped for a link meanwhile never leads out.
class TreeWalk {
public:
    TreeWalk(archive* zip, const QString& canonicalRoot, const std::stop_token& stop,
             const ZipArchiveWriter::EntryHook& beforeOpen)
        : _zip(zip), _root(canonicalRoot), _stop(stop), _beforeOpen(beforeOpen)
    {
    }

    // The caller keeps ownership of folderFd. The prefix is the path inside the archive, empty at
    // the top, so the top folder gets no entry and its files carry bare names.
    tl::expected<void, QString> walk(int folderFd, const QString& prefix)
    {
        // closedir closes the descriptor it was given, so the listing gets a duplicate and
        // folderFd stays usable for opening entries.
        const int listFd = ::dup(folderFd);
        DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!dir) {
            if (listFd >= 0)
                ::close(listFd);
            return tl::unexpected(QStringLiteral("cannot list %1").arg(prefix));
        }
        tl::expected<void, QString> added;
        // The first failed entry ends the loop rather than returning, so closedir still runs.
        while (added) {
            if (_stop.stop_requested()) {
                added = stopped();
                break;
            }
            const dirent* item = ::readdir(dir);
            if (!item)
                break;
            const QByteArray name(item->d_name);
            if (name == "." || name == "..")
                continue;
            const QString text = QFile::decodeName(name);
            // A half-written upload is not part of the folder yet.
            if (UploadTempFiles::isTempName(text))
                continue;
            // With prefix "a/b", the name "c.txt" becomes "a/b/c.txt"; at the top it stays
            // "c.txt".
            const QString relative = prefix.isEmpty() ? text : prefix + QLatin1Char('/') + text;
            if (_beforeOpen)
                _beforeOpen(relative);
            added = entry(folderFd, name, relative);
        }
        ::closedir(dir);
        return added;
    }

private:
    tl::expected<void, QString> entry(int folderFd, const QByteArray& name, const QString& relative)
    {
        struct stat own {};
        // Links are not followed here, so a link to a folder never takes the folder branch and
        // link cycles cannot cause endless recursion.
        if (::fstatat(folderFd, name.constData(), &own, AT_SYMLINK_NOFOLLOW) != 0)
            return {};
        if (S_ISDIR(own.st_mode)) {
            // O_NOFOLLOW makes the open fail if the folder became a link after the fstatat; it is
            // then skipped.
            const int sub = ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                return {};
            auto added = addFolder(_zip, relative, static_cast<qint64>(own.st_mtim.tv_sec));
            if (added)
                added = walk(sub, relative);
            ::close(sub);
            return added;
        }
        // Pipes, sockets and devices are left out; opening a pipe for reading could block.
        if (!S_ISREG(own.st_mode) && !S_ISLNK(own.st_mode))
            return {};
        // A link counts as the file it leads to, when that lies inside.
        const auto file = ConfinedFile::openAt(_root, folderFd, name, S_ISLNK(own.st_mode));
        // Taken from the open descriptor, so a link is stored with the time of the file it leads
        // to.
        struct stat opened {};
        if (!file || ::fstat(file->descriptor(), &opened) != 0)
            return {};
        return addFile(_zip, *file, relative, static_cast<qint64>(opened.st_mtim.tv_sec), _stop);
    }

    archive* _zip;
    QString _root;
    // Held by reference, as is the hook: both must outlive the walk.
    const std::stop_token& _stop;
    const ZipArchiveWriter::EntryHook& _beforeOpen;
};

} // namespace

tl::expected<void, QString> ZipArchiveWriter::write(const QString& folder, const QString& zipPath,
                                                    const QString& canonicalRoot, std::stop_token stop,
                                                    const EntryHook& beforeOpen)
{
    const int top = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The check is made on the open descriptor, not the path, so a later rename cannot change
    // which folder is walked.
    if (top < 0 || !ConfinedFile::descriptorInside(canonicalRoot, top)) {
        if (top >= 0)
            ::close(top);
        return tl::unexpected(QStringLiteral("cannot open %1").arg(folder));
    }
    ArchivePtr zip(archive_write_new(), &archive_write_free);
    // The format must be chosen before its options are set, and both before the file is opened.
    archive_write_set_format_zip(zip.get());
    // Speed matters more than size here: most shared files (photos, video)
    // do not compress anyway.
    archive_write_set_options(zip.get(), "zip:compression-level=1");
    if (archive_write_open_filename(zip.get(), QFile::encodeName(zipPath).constData()) != ARCHIVE_OK) {
        ::close(top);
        return archiveError(zip.get());
    }
    auto added = TreeWalk(zip.get(), canonicalRoot, stop, beforeOpen).walk(top, QString());
    ::close(top);
    // Closing writes the zip's central directory, so it can fail even after a good walk. It runs
    // in either case, but an earlier walk error is the one returned.
    if (archive_write_close(zip.get()) != ARCHIVE_OK && added)
        return archiveError(zip.get());
    return added;
}

} // namespace orbvane
