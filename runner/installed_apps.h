#pragma once

#include <QStandardPaths>
#include <QStringList>
#include <QVariantList>

#include <sys/types.h>
#include <unistd.h>

namespace orbvane {

// The user's running applications: processes of this user whose executable
// an installed desktop entry starts. Each is listed once, by its lowest
// process id, as
//   {"packageName": the executable's file name (what per-app routing
//    matches), "appName": the entry's Name, "uid": the process id,
//    "isSystem": false}.
class InstalledApps {
public:
    struct Sources {
        QString procDir = QStringLiteral("/proc");
        // Searched in order; the first entry naming an executable wins.
        QStringList applicationDirs = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
        uid_t uid = ::getuid();
    };

    // Over the real process list and the user's application folders.
    static QVariantList running();
    static QVariantList running(const Sources& sources);
};

} // namespace orbvane
