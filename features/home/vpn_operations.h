#pragma once

#include <QCoroTask>

#include <functional>

namespace orbvane {

class VpnController;

// The two tunnel operations the home screen starts itself: stop, and
// start with a fresh configuration (user-initiated). Tests put stand-ins
// with chosen failures in their place.
struct VpnOperations {
    std::function<QCoro::Task<void>()> disconnect;
    std::function<QCoro::Task<void>()> connectFresh;

    // The controller's own.
    static VpnOperations of(VpnController& controller);
    bool empty() const { return !disconnect || !connectFresh; }
};

} // namespace orbvane
