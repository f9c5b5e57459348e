#pragma once

#include <memory>

namespace orbvane {

class SelfServerController;
class SelfServerWgController;
class VlessServerPort;
class WgServerPort;

// What the my-server page works through: the own servers' two controllers
// unless a fixture put stand-ins in their place. The controllers must
// outlive it.
class OwnServerPorts {
public:
    OwnServerPorts(SelfServerController& vless, SelfServerWgController& wg);
    ~OwnServerPorts();
    OwnServerPorts(const OwnServerPorts&) = delete;
    OwnServerPorts& operator=(const OwnServerPorts&) = delete;

    VlessServerPort& vlessServerPort() { return *_vlessPort; }
    WgServerPort& wgServerPort() { return *_wgPort; }
    void setVlessServerPort(std::unique_ptr<VlessServerPort> port);
    void setWgServerPort(std::unique_ptr<WgServerPort> port);

private:
    // Declared in the order of construction.
    std::unique_ptr<VlessServerPort> _vlessPort;
    std::unique_ptr<WgServerPort> _wgPort;
};

} // namespace orbvane
