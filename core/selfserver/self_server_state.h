#pragma once

#include "core/models/self_server_params.h"
#include "core/models/self_server_wg_params.h"
#include "core/selfserver/upnp_result.h"

#include <QString>

#include <optional>

namespace orbvane {

enum class SelfServerRunState { stopped, starting, running, stopping, failed };

enum class SelfServerError {
    noHelper,     // the helper daemon is missing or cannot be reached
    portBusy,     // the port is taken on this computer
    natConflict,  // the WireGuard server's NAT clashes with another rule
    startFailed,  // any other refusal or failure to start
    keygenFailed, // no keys from the helper, or no free peer address
};

// "stopped", "noHelper", ...: the names the devtool prints.
QString selfServerRunStateName(SelfServerRunState run);
QString selfServerErrorName(SelfServerError error);

// What an own-server controller shows: its parameters, whether the server
// runs, the last error, how other devices reach this computer, the last
// router probe and whether an operation is under way. Changed by copying
// and assigning.
template <typename Params>
struct OwnServerState {
    Params params{};
    SelfServerRunState run = SelfServerRunState::stopped;
    std::optional<SelfServerError> error;
    std::optional<QString> externalHost;
    UpnpResult upnp = UpnpResult::notTried();
    bool busy = false;

    friend bool operator==(const OwnServerState&, const OwnServerState&) = default;

    // The router's own WAN address (else the external host) is private or
    // carrier-grade NAT: nothing outside reaches this computer.
    bool behindCgnat() const;
};

using SelfServerState = OwnServerState<SelfServerParams>;
using SelfServerWgState = OwnServerState<SelfServerWgParams>;

} // namespace orbvane
