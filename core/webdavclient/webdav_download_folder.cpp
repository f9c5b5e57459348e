/*
 * Works out where a remote file is stored locally and prepares the two nested folders that hold
 * it. pathFor takes the place from folder and the file name from safeName, and settle is meant for
 * the file once it is complete.
 */
#include "core/webdavclient/webdav_download_folder.h"

#include "core/util/hidden_characters.h"
#include "core/util/owner_only.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace orbvane {
namespace {

// A folder made by this user for this user alone; a link or a folder some
// other user made in its place is refused.
bool isPrivateFolder(const QString& path)
{
    // lstat examines a link itself, so a link to a folder fails S_ISDIR. A folder with mode 0750
    // fails too, since 0750 & 077 is 050.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

} // namespace

WebDavDownloadFolder::WebDavDownloadFolder(QString temp, QString sub) : _temp(std::move(temp)), _sub(std::move(sub)) {}

QString WebDavDownloadFolder::folder() const
{
    return QDir(_temp).filePath(QStringLiteral("orbvane-%1/%2").arg(::getuid()).arg(_sub));
}

QString WebDavDownloadFolder::safeName(const QString& remoteName)
{
    if (remoteName.isEmpty() || remoteName == QLatin1String(".") || remoteName == QLatin1String(".."))
        return QStringLiteral("_");
    QString name = withoutHiddenCharacters(remoteName, u"_");
    // With separators replaced, "../x" becomes the single name ".._x". Different remote names can
    // meet: "a/b" and "a_b" share one file.
    for (QChar& c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            c = QLatin1Char('_');
    }
    return name;
}

std::optional<QString> WebDavDownloadFolder::pathFor(const QString& remoteName) const
{
    const QString downloads = folder();
    const QString privateFolder = QFileInfo(downloads).absolutePath();
    // The outer folder comes first because the second one is created inside it.
    if (!makeOwnerOnlyFolder(privateFolder) || !isPrivateFolder(privateFolder))
        return std::nullopt;
    if (!makeOwnerOnlyFolder(downloads) || !isPrivateFolder(downloads))
        return std::nullopt;
    return QDir(downloads).filePath(safeName(remoteName));
}

void WebDavDownloadFolder::settle(const QString& path)
{
    ::chmod(QFile::encodeName(path).constData(), 0600);
}

} // namespace orbvane
