#include "core/routing/home_lan_probes_notifier.h"

namespace orbvane {

HomeLanProbesNotifier::HomeLanProbesNotifier(PreferenceStore& preferences, Keychain& keychain, QObject* parent)
    : SelfServerStateNotifier(preferences, keychain, parent), _state(repository().lanProbes())
{
}

void HomeLanProbesNotifier::reload()
{
    _state = repository().lanProbes();
    emit changed();
}

} // namespace orbvane
