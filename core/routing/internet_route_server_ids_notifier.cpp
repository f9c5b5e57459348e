/*
 * Passes internetRouteServerIds as the base's reader; the base keeps both stores by reference, so
 * they must outlive this object.
 */
#include "core/routing/internet_route_server_ids_notifier.h"

namespace orbvane {

InternetRouteServerIdsNotifier::InternetRouteServerIdsNotifier(PreferenceStore& preferences, Keychain& keychain,
                                                               QObject* parent)
    : SelfServerStateNotifier(preferences, keychain, &SelfServerRepository::internetRouteServerIds, parent)
{
}

} // namespace orbvane
