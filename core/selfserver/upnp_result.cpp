/*
 * Builds two fixed failure results, neither with an address or a host; fromUtf8 matters because
 * one message holds Cyrillic text.
 */
#include "core/selfserver/upnp_result.h"

namespace orbvane {

UpnpResult UpnpResult::notTried()
{
    return UpnpResult{.ok = false, .externalIp = {}, .gatewayHost = {}, .message = QString::fromUtf8(kNotTriedMessage)};
}

UpnpResult UpnpResult::notFound()
{
    return UpnpResult{.ok = false, .externalIp = {}, .gatewayHost = {}, .message = QString::fromUtf8(kNotFoundMessage)};
}

} // namespace orbvane
