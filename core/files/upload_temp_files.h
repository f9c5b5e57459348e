#pragma once

#include <QString>
#include <QStringView>

namespace orbvane {

// The hidden files an upload is written to before it replaces its target
// (".orbvane-upload-<random>.part" in the target's folder). Only a process
// that died mid-upload leaves one behind; they are never listed or zipped.
class UploadTempFiles {
public:
    static QString newName();
    static bool isTempName(QStringView name);
    // Removes, below `root`, every upload file last written more than
    // `maxAgeSecs` ago; returns how many went. Blocking: runs on a worker.
    static int sweepStale(const QString& root, qint64 maxAgeSecs);
    // Removes `path` when it is an upload file (a regular file, never what a
    // link leads to) last written more than `maxAgeSecs` ago. Blocking.
    static bool removeIfStale(const QString& path, qint64 maxAgeSecs);

    static constexpr qint64 kStaleAfterSecs = 24 * 60 * 60;
};

} // namespace orbvane
