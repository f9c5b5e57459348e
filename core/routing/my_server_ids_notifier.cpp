/*
 * Gives the base myServerIds to read with; later store changes show up once reload() runs.
 */
#include "core/routing/my_server_ids_notifier.h"

namespace orbvane {

MyServerIdsNotifier::MyServerIdsNotifier(PreferenceStore& preferences, Keychain& keychain, QObject* parent)
    : SelfServerStateNotifier(preferences, keychain, &SelfServerRepository::myServerIds, parent)
{
}

} // namespace orbvane
