/*
 * Wraps each controller in a port adapter at construction and lets either port be replaced later.
 */
#include "features/myserver/own_server_ports.h"

#include "features/myserver/controller_vless_server_port.h"
#include "features/myserver/controller_wg_server_port.h"

namespace orbvane {

OwnServerPorts::OwnServerPorts(SelfServerController& vless, SelfServerWgController& wg)
    : _vlessPort(std::make_unique<ControllerVlessServerPort>(vless)),
      _wgPort(std::make_unique<ControllerWgServerPort>(wg))
{
}

// Defined here because deleting the ports needs their complete types.
OwnServerPorts::~OwnServerPorts() = default;

void OwnServerPorts::setVlessServerPort(std::unique_ptr<VlessServerPort> port)
{
    _vlessPort = std::move(port);
}

// The old port is destroyed, so references taken from wgServerPort() before this must not be used
// afterwards.
void OwnServerPorts::setWgServerPort(std::unique_ptr<WgServerPort> port)
{
    _wgPort = std::move(port);
}

} // namespace orbvane
