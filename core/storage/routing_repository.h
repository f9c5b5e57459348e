#pragma once

#include "core/storage/account_settings.h"
#include "core/storage/account_slots.h"
#include "core/storage/app_preferences.h"
#include "core/storage/quick_buttons.h"
#include "core/storage/routing_lists.h"
#include "core/storage/ru_routing.h"

namespace orbvane {

class Clock;
class Keychain;
class PreferenceStore;

// The typed front of the preference store: every setting of the VPN core,
// the routing lists, the account slots, the quick buttons and the app
// preferences goes through here under its key in the key table
// (core/storage/preference_keys.h). Each family of settings is a class of
// its own; this one holds them all over one store.
//
// Getters are synchronous and turn an absent key into its default; a value
// stored with another type makes them throw PreferenceTypeError. Setters
// update the in-memory copy before they first wait and complete when the
// value is persisted. Secrets (tokens, password) live in the keychain; their
// getters are tasks too.
class RoutingRepository : public AccountSlots,
                          public AccountSettings,
                          public QuickButtons,
                          public RoutingLists,
                          public RuRouting,
                          public AppPreferences {
public:
    RoutingRepository(PreferenceStore& preferences, Keychain& keychain, Clock& clock);
    RoutingRepository(const RoutingRepository&) = delete;
    RoutingRepository& operator=(const RoutingRepository&) = delete;

    PreferenceStore& preferences() { return _preferences; }

private:
    PreferenceStore& _preferences;
};

} // namespace orbvane
