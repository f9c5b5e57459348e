#include "core/network/update_service_options.h"

#ifndef ORBVANE_UPDATE_HOST
#error "ORBVANE_UPDATE_HOST is set by the build"
#endif

namespace orbvane {

QString UpdateServiceOptions::defaultManifestBase()
{
    return QStringLiteral("https://" ORBVANE_UPDATE_HOST "/version-connect-macos.json");
}

} // namespace orbvane
