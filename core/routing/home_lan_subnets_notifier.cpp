/*
 * Has the base read lanSubnets during construction, so a read that throws makes construction fail.
 */
#include "core/routing/home_lan_subnets_notifier.h"

namespace orbvane {

HomeLanSubnetsNotifier::HomeLanSubnetsNotifier(PreferenceStore& preferences, Keychain& keychain, QObject* parent)
    : SelfServerStateNotifier(preferences, keychain, &SelfServerRepository::lanSubnets, parent)
{
}

} // namespace orbvane
