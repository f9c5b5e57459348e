#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

namespace orbvane {

struct BillingAccount;
class Clock;
class FileServerController;
class RoutingRepository;
class TimerSource;
class VpnPlatformChannel;

// What the slot autostart works over, all owned by the composition root and
// outliving the service.
struct SlotAutostartDeps {
    RoutingRepository& routing;
    // The slot's file-server controller, made on first use; null for a slot
    // that is not listed.
    std::function<FileServerController*(const QString& clientId)> controllerFor;
    // The account server's record of the slot's account.
    std::function<QCoro::Task<BillingAccount>(QString clientId)> getAccount;
    const Clock& clock;
    TimerSource& timers;
    // The runner's platform channel; none = no headless engine to wait for
    // and no overlay to refresh.
    VpnPlatformChannel* platform = nullptr;
};

} // namespace orbvane
