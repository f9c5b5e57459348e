#pragma once

#include <QCoroTask>
#include <QString>

namespace orbvane {

// The system's share target that copies files shared from the file manager
// into a slot's folder. This desktop has no such service to install, so the
// install does nothing (see README); callers keep calling it where the root
// changes.
class DesktopShareTarget {
public:
    static QCoro::Task<void> install(QString root);
};

} // namespace orbvane
