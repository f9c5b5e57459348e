#pragma once

#include <QString>

namespace orbvane {

// This machine's host and user names, read in one place so that tests and
// the developer tool give their own.
struct MachineNames {
    QString host;
    QString user;

    // The host name and the login name of the user running the process.
    static MachineNames current();

    // What the device-name rules take as the system user name: the user
    // name, else (when it is blank) the host name.
    QString systemUserName() const;
};

} // namespace orbvane
