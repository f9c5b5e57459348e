#pragma once

#include <QString>

#include <optional>

namespace orbvane {

// Where a folder share's folder sits in a slot's root. Paths are split at
// runs of "/" or "\", so a path typed with backslashes or doubled
// separators names the same folder as the clean one.
class SharePath {
public:
    // `path` relative to `root`, "/"-joined: "" for the root itself, none
    // outside it.
    static std::optional<QString> subpathUnder(const QString& root, const QString& path);
    // The share's folder: the root itself for "".
    static QString fullPath(const QString& root, const QString& subpath);
    // The last component of `path`, or kUnnamedFolder when it has none.
    static QString basename(const QString& path);

    static const QString kUnnamedFolder;
};

} // namespace orbvane
