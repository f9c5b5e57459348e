#pragma once

#include <QLockFile>
#include <QString>

namespace orbvane::devtool {

// Holds the index of one state folder and device for this process: two
// writers of the same index file would each overwrite the other's changes.
// Throws UsageError ("index of KEY is in use") when another process holds it.
class IndexLock {
public:
    IndexLock(const QString& stateDir, const QString& device);

private:
    QLockFile _lock;
};

} // namespace orbvane::devtool
