/*
 * Wraps a controller's disconnect and fresh connect as two callables. They hold a plain pointer,
 * so the controller must outlive them.
 */
#include "features/home/vpn_operations.h"

#include "core/vpn/vpn_controller.h"

namespace orbvane {

VpnOperations VpnOperations::of(VpnController& controller)
{
    VpnController* tunnel = &controller;
    return {[tunnel] { return tunnel->disconnect(); },
            [tunnel] {
                VpnController::ConnectOptions options;
                options.freshConfig = true;
                return tunnel->connect(options);
            }};
}

} // namespace orbvane
