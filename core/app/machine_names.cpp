/*
 * Reads the host and user names from the system and falls back to the host when the user is blank.
 */
#include "core/app/machine_names.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace orbvane {

MachineNames MachineNames::current()
{
    MachineNames names{.host = QSysInfo::machineHostName(), .user = {}};
    // The strings of the entry point into this buffer, so the name is copied out before it goes.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives 0 and a null result, hence both tests.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        names.user = QString::fromLocal8Bit(found->pw_name);
    return names;
}

QString MachineNames::systemUserName() const
{
    return user.trimmed().isEmpty() ? host : user;
}

} // namespace orbvane
