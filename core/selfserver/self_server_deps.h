#pragma once

#include "core/selfserver/upnp_settings.h"

namespace orbvane {

class CoreServices;
class HttpClient;
class Keychain;
class PreferenceStore;
class SelfServerRepository;
class TimerSource;
class VpnPlatformChannel;

// What an own-server controller works with; everything outlives it.
struct SelfServerDeps {
    SelfServerRepository& repository;
    PreferenceStore& preferences;
    Keychain& keychain;
    VpnPlatformChannel& channel;
    HttpClient& http;
    // The mapping renewal's 12 h timer.
    TimerSource& timers;
    UpnpSettings upnp{};

    static SelfServerDeps from(CoreServices& core, VpnPlatformChannel& channel, TimerSource& timers,
                               UpnpSettings upnp = {});
};

} // namespace orbvane
