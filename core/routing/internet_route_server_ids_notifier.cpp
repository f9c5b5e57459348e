#include "core/routing/internet_route_server_ids_notifier.h"

namespace orbvane {

InternetRouteServerIdsNotifier::InternetRouteServerIdsNotifier(PreferenceStore& preferences, Keychain& keychain,
                                                               QObject* parent)
    : SelfServerStateNotifier(preferences, keychain, parent), _state(repository().internetRouteServerIds())
{
}

void InternetRouteServerIdsNotifier::reload()
{
    _state = repository().internetRouteServerIds();
    emit changed();
}

} // namespace orbvane
