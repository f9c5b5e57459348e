/*
 * Passes homeRouteServerId to the base, which calls it on a SelfServerRepository built for each
 * read.
 */
#include "core/routing/home_route_server_id_notifier.h"

namespace orbvane {

HomeRouteServerIdNotifier::HomeRouteServerIdNotifier(PreferenceStore& preferences, Keychain& keychain, QObject* parent)
    : SelfServerStateNotifier(preferences, keychain, &SelfServerRepository::homeRouteServerId, parent)
{
}

} // namespace orbvane
