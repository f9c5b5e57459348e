/*
 * Supplies the default manifest address and lets two environment variables override the options.
 */
#include "core/network/update_service_options.h"

#ifndef ORBVANE_UPDATE_HOST
#error "ORBVANE_UPDATE_HOST is set by the build"
#endif

namespace orbvane {

QString UpdateServiceOptions::defaultManifestBase()
{
    return QStringLiteral("https://" ORBVANE_UPDATE_HOST "/version-connect-macos.json");
}

UpdateServiceOptions UpdateServiceOptions::fromEnvironment()
{
    UpdateServiceOptions options;
    const QString base = qEnvironmentVariable("ORBVANE_UPDATE_MANIFEST");
    // A variable set to an empty text counts as unset.
    if (!base.isEmpty())
        options.manifestBase = base;
    // Needs exactly "1"; "true" leaves plain http off.
    options.allowLoopbackHttp = qEnvironmentVariable("ORBVANE_UPDATE_ALLOW_LOCAL_HTTP") == QLatin1String("1");
    return options;
}

} // namespace orbvane
