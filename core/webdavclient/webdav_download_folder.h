#pragma once

#include <QString>

#include <optional>

namespace orbvane {

// Where the remote browser puts files it downloads to open or drag out:
// "webdav_dl" inside a folder of this user's alone (0700, owned by the user
// and not a link) under the temporary folder, never the shared temporary
// folder itself. The folder is never emptied here: a later download of the
// same name replaces the file.
class WebDavDownloadFolder {
public:
    // `temp` is the folder the private folder goes under: one that is this
    // user's alone (PrivateTempFolder), since in the shared temporary
    // folder another user could make "orbvane-<uid>" first; `sub`
    // the folder inside it ("webdav_dl" for downloads to open, "webdav_share"
    // for files handed to the share sheet).
    explicit WebDavDownloadFolder(QString temp, QString sub = QStringLiteral("webdav_dl"));

    // The file a remote name downloads to: "/" and "\" become "_", and so do
    // a name that is empty, "." or ".." and every control character. None
    // when the private folder cannot be made safely.
    std::optional<QString> pathFor(const QString& remoteName) const;
    // The private folder's `sub` folder (not made here).
    QString folder() const;

    static QString safeName(const QString& remoteName);
    // Drops execute and group/other access from a finished download.
    static void settle(const QString& path);

private:
    QString _temp;
    QString _sub;
};

} // namespace orbvane
