#include "core/routing/home_lan_subnets_notifier.h"

namespace orbvane {

HomeLanSubnetsNotifier::HomeLanSubnetsNotifier(PreferenceStore& preferences, Keychain& keychain, QObject* parent)
    : SelfServerStateNotifier(preferences, keychain, parent), _state(repository().lanSubnets())
{
}

void HomeLanSubnetsNotifier::reload()
{
    _state = repository().lanSubnets();
    emit changed();
}

} // namespace orbvane
