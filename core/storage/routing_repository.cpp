/*
 * Builds all setting families over one preference store; AccountSlots is the first base because
 * AccountSettings and QuickButtons receive a reference to it.
 */
#include "core/storage/routing_repository.h"

namespace orbvane {

RoutingRepository::RoutingRepository(PreferenceStore& preferences, Keychain& keychain, Clock& clock)
    : AccountSlots(preferences, keychain), AccountSettings(static_cast<AccountSlots&>(*this)),
      QuickButtons(preferences, *this), RoutingLists(preferences, clock), RuRouting(preferences),
      AppPreferences(preferences), _preferences(preferences)
{
}

} // namespace orbvane
