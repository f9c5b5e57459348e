#pragma once

#include <QString>
#include <QStringList>

namespace orbvane {

// The app's capture folders. They belong at the top of a shared root; a copy
// anywhere deeper is never indexed and cannot be created over WebDAV.
class ServiceDirs {
public:
    static const QStringList& names();
    // True when a component after the first is a capture folder name.
    static bool nestedInside(const QString& relativePath);
};

} // namespace orbvane
