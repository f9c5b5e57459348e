/*
 * Gets a destination path from the file server's own helper and passes it on only if the name is
 * plain and the path stays directly in the given folder.
 */
#include "features/tray/unique_dest.h"

#include "core/fileserver/file_server_paths.h"
#include "core/util/path_confinement.h"

#include <QFileInfo>

namespace orbvane {
namespace {

bool plainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

} // namespace

std::optional<QString> uniqueDest(const QString& dir, const QString& name)
{
    // Names such as "", ".." or "a/b" end here with no path.
    if (!plainFileName(name))
        return std::nullopt;
    const QString candidate = fileserver::uniqueDest(dir, name);
    // The candidate's folder must be DIR itself once links are resolved.
    const QString home = PathConfinement::canonical(dir);
    // The empty check matters because two unresolved folders would compare equal.
    if (home.isEmpty() || PathConfinement::canonical(QFileInfo(candidate).absolutePath()) != home)
        return std::nullopt;
    return candidate;
}

} // namespace orbvane
