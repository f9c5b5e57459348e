#include "core/app/app_paths.h"

#include "core/storage/preference_store.h"

#include <QDir>
#include <QStandardPaths>

namespace orbvane {
namespace {

QString appFolderIn(const QString& base)
{
    return QDir(base).filePath(QString::fromLatin1(AppPaths::kAppFolder));
}

// Qt 6.4 has no location for XDG_STATE_HOME: its rule for the other XDG
// folders (a value that is set counts as it is), by hand.
QString userStateHome()
{
    const QString set = qEnvironmentVariable("XDG_STATE_HOME");
    if (!set.isEmpty())
        return set;
    return QDir(QDir::homePath()).filePath(QStringLiteral(".local/state"));
}

} // namespace

AppPaths::AppPaths(QString configDir, QString stateDir, QString cacheDir, QString logDir)
    : _configDir(std::move(configDir)), _stateDir(std::move(stateDir)), _cacheDir(std::move(cacheDir)),
      _logDir(std::move(logDir))
{
}

AppPaths AppPaths::forCurrentUser()
{
    // The generic locations, not the per-application ones: those follow the
    // program's name, which differs between the app and the developer tool.
    return AppPaths(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                    appFolderIn(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)),
                    appFolderIn(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)),
                    appFolderIn(userStateHome()));
}

AppPaths AppPaths::under(const QString& root)
{
    const QDir dir(root);
    return AppPaths(dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("state")),
                    dir.filePath(QStringLiteral("cache")), dir.filePath(QStringLiteral("log")));
}

QString AppPaths::preferencesFile() const
{
    return QDir(_configDir).filePath(QString::fromLatin1(PreferenceStore::kBundleId) + QStringLiteral(".json"));
}

QString AppPaths::secretsDir() const
{
    return QDir(_stateDir).filePath(QStringLiteral("secrets"));
}

} // namespace orbvane
