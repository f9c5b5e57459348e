/*
 * Reads folders for the file manager: full listings, a folder picker, sizes, and a text that
 * changes when a listing does. The folder reads share one raw reader that does not follow links,
 * and the callers then resolve links where the target's kind matters. Only the recursive size goes
 * below the first level. Everything here blocks on the disk and keeps no state between calls.
 */
#include "core/files/folder_listing.h"

#include "core/files/file_kinds.h"
#include "core/files/file_stat.h"
#include "core/files/folder_names.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace orbvane {
namespace {

// Has to equal the folder name that FileTrash uses, or the trash would sort among the ordinary
// folders.
const QString kListingTrashName = QStringLiteral("Корзина");

// One raw entry of a folder read: its name and kind, links not followed.
struct RawFolderEntry {
    QString name;
    FolderEntry::Kind kind;
};

FolderEntry::Kind folderKindOfMode(mode_t mode)
{
    if (S_ISDIR(mode))
        return FolderEntry::Kind::dir;
    if (S_ISLNK(mode))
        return FolderEntry::Kind::link;
    // Sockets, pipes and devices count as files, as they do when the directory entry itself gives
    // the type.
    return FolderEntry::Kind::file;
}

// Reads DIR's entries; answers the error text of a failure (the entries
// read so far stay in OUT).
std::optional<QString> readRawFolder(const QString& dir, QList<RawFolderEntry>& out)
{
    const QByteArray encoded = QFile::encodeName(dir);
    DIR* handle = ::opendir(encoded.constData());
    if (!handle)
        return QString::fromLocal8Bit(std::strerror(errno));
    const int fd = ::dirfd(handle);
    std::optional<QString> failure;
    for (;;) {
        // readdir() returns null both at the end and on an error; only an errno cleared beforehand
        // tells the two apart.
        errno = 0;
        const dirent* item = ::readdir(handle);
        if (!item) {
            if (errno != 0)
                failure = QString::fromLocal8Bit(std::strerror(errno));
            break;
        }
        const char* raw = item->d_name;
        if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0)
            continue;
        FolderEntry::Kind kind = FolderEntry::Kind::file;
        if (item->d_type == DT_DIR) {
            kind = FolderEntry::Kind::dir;
        } else if (item->d_type == DT_LNK) {
            kind = FolderEntry::Kind::link;
        } else if (item->d_type == DT_UNKNOWN) {
            // Some file systems do not report the type, so it is looked up relative to the open
            // folder. An entry that has vanished in the meantime is left out.
            struct stat info {};
            if (::fstatat(fd, raw, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            kind = folderKindOfMode(info.st_mode);
        }
        out.append({QFile::decodeName(raw), kind});
    }
    ::closedir(handle);
    return failure;
}

bool isFolderPath(const QString& path)
{
    const auto stat = statPath(path, true);
    return stat && stat->isDir;
}

} // namespace

// A path that is not a folder is reported as missing, a failed read as an error. After an error
// the entries read so far are returned unsorted, in disk order.
FolderListing listFolder(const QString& dir, bool showHidden)
{
    FolderListing listing;
    if (!isFolderPath(dir)) {
        listing.missing = true;
        return listing;
    }
    QList<RawFolderEntry> raw;
    listing.error = readRawFolder(dir, raw);
    listing.entries.reserve(raw.size());
    for (const RawFolderEntry& item : raw) {
        // Filtered before links are resolved, which spares a stat for each hidden link.
        if (!showHidden && isHiddenName(item.name))
            continue;
        listing.entries.append(resolveLinkEntity({joinPath(dir, item.name), item.kind}));
    }
    if (!listing.error)
        sortForBrowser(listing.entries);
    return listing;
}

void sortForBrowser(QList<FolderEntry>& entries)
{
    // The sort keys are worked out once per entry instead of in every comparison, and the index
    // leads back to the entry to move.
    struct Keyed {
        bool trash;
        bool notDir;
        QString lower;
        qsizetype index;
    };
    std::vector<Keyed> keys;
    keys.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString name = entries[i].name();
        keys.push_back({name == kListingTrashName, !entries[i].isDir(), name.toLower(), i});
    }
    std::sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
        // False sorts before true: folders come first, then the rest, and the trash last of all. A
        // folder "b", a file "A.txt" and the trash end up in that order.
        if (a.trash != b.trash)
            return b.trash;
        if (a.notDir != b.notDir)
            return b.notDir;
        return QStringView(a.lower).compare(QStringView(b.lower), Qt::CaseSensitive) < 0;
    });
    QList<FolderEntry> sorted;
    sorted.reserve(entries.size());
    for (const Keyed& key : keys)
        sorted.append(std::move(entries[key.index]));
    entries = std::move(sorted);
}

QString folderSignature(const QString& dir, bool showHidden)
{
    QList<RawFolderEntry> raw;
    if (readRawFolder(dir, raw))
        return {};
    // The system gives entries in no fixed order; unsorted, the same folder could yield different
    // signatures.
    std::sort(raw.begin(), raw.end(), [](const RawFolderEntry& a, const RawFolderEntry& b) { return a.name < b.name; });
    QString signature;
    signature.reserve(raw.size() * 32);
    for (const RawFolderEntry& item : raw) {
        if (!showHidden && isHiddenName(item.name))
            continue;
        const QString path = joinPath(dir, item.name);
        const FolderEntry entry = resolveLinkEntity({path, item.kind});
        // Folders and unresolved links add only their name, so changes inside a subfolder do not
        // show. A file "a.txt" of 5 bytes with time 1000 beside a folder "b" gives
        // "a.txt|5|1000;b/;".
        if (!entry.isFile()) {
            signature += item.name + QStringLiteral("/;");
            continue;
        }
        const auto stat = statPath(path, true);
        if (!stat)
            break;
        signature += item.name + QLatin1Char('|') + QString::number(stat->size) + QLatin1Char('|') +
                     QString::number(stat->mtimeMs) + QLatin1Char(';');
    }
    return signature;
}

FolderSize computeSize(const FolderEntry& entry)
{
    if (entry.isFile()) {
        const auto stat = statPath(entry.path, true);
        return stat ? FolderSize{stat->size, 1} : FolderSize{};
    }
    if (!entry.isDir())
        return {};
    FolderSize size;
    namespace fs = std::filesystem;
    std::error_code error;
    // Links to folders are not followed, which keeps the walk inside the entry and out of loops.
    fs::recursive_directory_iterator walk(fs::path(entry.path.toStdString()), fs::directory_options::none, error);
    // An error while moving on ends the walk, and the sum so far is returned.
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        std::error_code statError;
        // The first test follows links, so the second is needed to leave out links to files.
        if (!walk->is_regular_file(statError) || walk->is_symlink(statError))
            continue;
        const auto bytes = walk->file_size(statError);
        if (statError)
            continue;
        size.bytes += qint64(bytes);
        size.files += 1;
    }
    return size;
}

std::optional<qint64> measureEntry(const FolderEntry& entry)
{
    if (entry.isDir()) {
        QList<RawFolderEntry> raw;
        if (readRawFolder(entry.path, raw))
            return std::nullopt;
        // For a folder the measure is the number of direct entries, hidden ones included; for a
        // file it is bytes.
        return raw.size();
    }
    if (entry.isFile()) {
        const auto stat = statPath(entry.path, true);
        if (stat)
            return stat->size;
    }
    return std::nullopt;
}

QList<FolderEntry> listPickerFolders(const QString& dir, bool showHidden)
{
    QList<RawFolderEntry> raw;
    // A folder that cannot be read gives an empty list, the same as one without subfolders.
    if (readRawFolder(dir, raw))
        return {};
    QList<FolderEntry> folders;
    for (const RawFolderEntry& item : raw) {
        if (!showHidden && isHiddenName(item.name))
            continue;
        const QString path = joinPath(dir, item.name);
        // Follows links, so a link to a folder is offered under its own path as a folder.
        if (isFolderPath(path))
            folders.append({path, FolderEntry::Kind::dir});
    }
    // Unlike in sortForBrowser(), the trash gets no special place here.
    std::sort(folders.begin(), folders.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name().toLower() < b.name().toLower(); });
    return folders;
}

} // namespace orbvane
