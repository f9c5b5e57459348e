/*
 * Binds the base to the lanProbes reader, run at construction and on each reload().
 */
#include "core/routing/home_lan_probes_notifier.h"

namespace orbvane {

HomeLanProbesNotifier::HomeLanProbesNotifier(PreferenceStore& preferences, Keychain& keychain, QObject* parent)
    : SelfServerStateNotifier(preferences, keychain, &SelfServerRepository::lanProbes, parent)
{
}

} // namespace orbvane
