/*
 * Keeps secrets as string members of one JSON object in a file, and holds no state between calls
 * but the folder path. Each operation loads and parses the whole file; a change is made in memory
 * and then saved as a complete new file. The public operations are coroutines in form but await
 * nothing, so the file work blocks the calling thread. Because load throws on a file it cannot
 * read or parse, a write stops there and does not replace that file with a nearly empty one.
 */
#include "core/storage/file_keychain.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbvane {
namespace {

using Json = nlohmann::ordered_json;

// The reason is taken from errno, so this fits only right after a failed system call.
KeychainError fileError(const QString& what, const QString& path)
{
    return KeychainError(QStringLiteral("secrets file: %1 %2: %3")
                             .arg(what, path, QString::fromLocal8Bit(std::strerror(errno)))
                             .toStdString());
}

bool writeAll(int fd, const std::string& text)
{
    // One write may take fewer bytes than asked: of 100 bytes, if the first call takes 60, the
    // next starts at offset 60 and asks for 40. An interrupted call is repeated, and a result of 0
    // counts as failure so that the loop cannot spin.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

} // namespace

FileKeychain::FileKeychain(QString folder) : _folder(std::move(folder)) {}

QString FileKeychain::filePath() const
{
    return QDir(_folder).filePath(QString::fromLatin1(kFileName));
}

QCoro::Task<std::optional<QString>> FileKeychain::read(QString name)
{
    const Json items = load();
    const auto it = items.find(name.toStdString());
    // A member that is not a string counts as absent, not as an error.
    if (it == items.end() || !it->is_string())
        co_return std::nullopt;
    co_return QString::fromStdString(it->get<std::string>());
}

QCoro::Task<void> FileKeychain::write(QString name, QString value)
{
    Json items = load();
    items[name.toStdString()] = value.toStdString();
    save(items);
    co_return;
}

QCoro::Task<void> FileKeychain::remove(QString name)
{
    Json items = load();
    // Erase returns the number of members removed, so removing an unknown name leaves the file
    // untouched and creates no folder.
    if (items.erase(name.toStdString()) > 0)
        save(items);
    co_return;
}

// The folder is made private where it is ours; anything else there (a link
// someone planted, another user's folder) is refused, never followed.
void FileKeychain::ensureFolder() const
{
    const QByteArray path = QFile::encodeName(_folder);
    if (!QDir().mkpath(_folder))
        throw fileError(QStringLiteral("cannot make the folder"), _folder);
    struct stat info {};
    // lstat looks at the link itself where stat would follow it, so a link to a folder fails the
    // S_ISDIR test below.
    if (::lstat(path.constData(), &info) != 0)
        throw fileError(QStringLiteral("cannot read the folder"), _folder);
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        throw KeychainError(QStringLiteral("secrets file: %1 is not a folder of this user").arg(_folder).toStdString());
    // The mask includes the setuid, setgid and sticky bits, so 02700 is reset just as 0755 is; a
    // folder already at 0700 is left alone.
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        throw fileError(QStringLiteral("cannot make private"), _folder);
}

Json FileKeychain::load() const
{
    QFile file(filePath());
    // No file yet means no secrets yet, so the first write starts from an empty object.
    if (!file.exists())
        return Json::object();
    if (!file.open(QIODevice::ReadOnly))
        throw KeychainError(
            QStringLiteral("secrets file: cannot read %1: %2").arg(filePath(), file.errorString()).toStdString());
    const QByteArray text = file.readAll();
    // With exceptions turned off, bad JSON gives a discarded value, which becomes a KeychainError
    // below. An empty file ends there too.
    Json items = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (items.is_discarded() || !items.is_object())
        throw KeychainError(QStringLiteral("secrets file: %1 is not a JSON object").arg(filePath()).toStdString());
    return items;
}

void FileKeychain::save(const Json& items) const
{
    ensureFolder();
    const QByteArray target = QFile::encodeName(filePath());
    // The temporary file lies in the same folder because rename replaces the target in one step
    // only within one file system. mkstemp writes the final name over the X's, so the array must
    // be modifiable.
    QByteArray temporary = QFile::encodeName(QDir(_folder).filePath(QStringLiteral(".items-XXXXXX")));
    // mkstemp makes the file 0600 before a byte is in it.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw fileError(QStringLiteral("cannot create a file in"), _folder);
    // The data is synced before the rename, so that the final name is not given to a file whose
    // content has yet to reach the disk.
    const bool written = writeAll(fd, items.dump()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.constData(), target.constData()) != 0) {
        // The error is built before the unlink, which could overwrite errno.
        const KeychainError error = fileError(QStringLiteral("cannot write"), filePath());
        ::unlink(temporary.constData());
        throw error;
    }
}

} // namespace orbvane
