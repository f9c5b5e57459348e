#include "features/mocklocation/geocoding_options.h"

// The public geocoding search is a setting of the build
// (ORBVANE_GEOCODING_BASE in features/CMakeLists.txt).
#ifndef ORBVANE_GEOCODING_BASE
#error "ORBVANE_GEOCODING_BASE is set by the build"
#endif

namespace orbvane {

QString GeocodingOptions::defaultBase()
{
    return QStringLiteral(ORBVANE_GEOCODING_BASE);
}

GeocodingOptions GeocodingOptions::fromEnvironment()
{
    GeocodingOptions options;
    const QString base = qEnvironmentVariable("ORBVANE_GEOCODING_BASE");
    if (!base.isEmpty())
        options.base = base;
    options.allowLoopbackHttp = qEnvironmentVariable("ORBVANE_GEOCODING_ALLOW_LOCAL_HTTP") == QLatin1String("1");
    return options;
}

} // namespace orbvane
