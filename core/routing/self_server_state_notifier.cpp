/*
 * Keeps the preference store and keychain by reference and builds a new SelfServerRepository over
 * them for each repository() call.
 */
#include "core/routing/self_server_state_notifier.h"

#include "core/storage/self_server_repository.h"

namespace orbvane {

SelfServerStateNotifier::SelfServerStateNotifier(PreferenceStore& preferences, Keychain& keychain, QObject* parent)
    : QObject(parent), _preferences(preferences), _keychain(keychain)
{
}

SelfServerRepository SelfServerStateNotifier::repository() const
{
    return SelfServerRepository(_preferences, _keychain);
}

} // namespace orbvane
