/*
 * Points five environment variables at folders below a root and puts the old values back on
 * destruction.
 */
#include "tools/devtool/home_environment.h"

#include <QDir>
#include <QFile>

namespace orbvane::devtool {

HomeEnvironment::HomeEnvironment(const QString& root)
{
    const QDir dir(root);
    point("HOME", dir.filePath(QStringLiteral("home")));
    point("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("home/.config")));
    point("XDG_DATA_HOME", dir.filePath(QStringLiteral("home/.local/share")));
    point("XDG_STATE_HOME", dir.filePath(QStringLiteral("home/.local/state")));
    point("XDG_CACHE_HOME", dir.filePath(QStringLiteral("home/.cache")));
}

HomeEnvironment::~HomeEnvironment()
{
    // Newest first, so a name pointed twice would still end at its oldest value.
    for (auto it = _saved.crbegin(); it != _saved.crend(); ++it) {
        // nullopt marks a variable that was unset; writing an empty string back would leave it
        // set.
        if (it->second)
            qputenv(it->first, *it->second);
        else
            qunsetenv(it->first);
    }
}

void HomeEnvironment::point(const char* name, const QString& folder)
{
    _saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    QDir().mkpath(folder);
    qputenv(name, QFile::encodeName(folder));
}

} // namespace orbvane::devtool
