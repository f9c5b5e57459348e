#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace orbvane {

// One folder or file found below a shared root, with what a stat of it
// (following links) said.
struct WalkItem {
    QString relativePath;
    QString absolutePath;
    bool isDir = false;
    qint64 size = 0;
    qint64 mtimeMs = 0;
    // Listed, but a stat of it failed (gone meanwhile, or its folder may be
    // read but not searched): it is still there as far as deletions go, and
    // nothing else is known about it.
    bool unreadable = false;
};

struct WalkResult {
    std::vector<WalkItem> items;
    // The first error met while listing a folder; a folder that cannot be
    // listed means nothing may be concluded about what vanished.
    std::optional<QString> error;
    int errorCode = 0;
};

// Lists everything below `root` in pre-order (a folder before its content).
// Links are followed only to targets inside the root, and a folder already
// on the way down (a link loop) is not entered again. `skip` decides on a
// relative path: an item it skips is not yielded, and a skipped folder whose
// `prune` answer is true is not entered either. Blocking; runs on a worker.
WalkResult walkFolder(const QString& root, const std::function<bool(const QString& relativePath)>& skip,
                      const std::function<bool(const QString& relativePath)>& prune);

} // namespace orbvane
