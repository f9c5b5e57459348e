/*
 * Supplies the compiled-in echo endpoints and the LAN interfaces to search.
 */
#include "core/selfserver/upnp_settings.h"

namespace orbvane {

QStringList UpnpSettings::defaultEchoEndpoints()
{
    return {QStringLiteral(ORBVANE_IP_ECHO_PRIMARY), QStringLiteral(ORBVANE_IP_ECHO_SECONDARY)};
}

LanInterfaceList UpnpSettings::lanInterfaces() const
{
    // A given empty list stays empty; it does not fall back to the system's.
    return interfaces ? withoutTunnels(*interfaces) : systemLanInterfaces();
}

} // namespace orbvane
