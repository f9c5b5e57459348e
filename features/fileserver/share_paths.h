#pragma once

#include <QString>

#include <optional>

namespace orbvane {

class AppLocalizations;
struct FolderShare;

// Folder paths as the share sheet compares them: split at "/", empty
// pieces dropped, so leading, trailing and doubled slashes do not matter.
class SharePaths {
public:
    explicit SharePaths(QString root);

    static QString normalised(const QString& path);
    // The last non-empty piece of PATH; PATH itself when it has none.
    static QString folderLabel(const QString& path);

    bool isRoot(const QString& path) const;
    // PATH relative to the root without a leading slash; "" for the root,
    // none outside it.
    std::optional<QString> subpathOf(const QString& path) const;

private:
    QString _root;
};

// "📁 " and the share's sub-path, or "My folder" for the whole folder.
QString shareGreenLabel(const FolderShare& share, const AppLocalizations& texts);

} // namespace orbvane
