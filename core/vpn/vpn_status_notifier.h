#pragma once

#include "core/util/value_notifier.h"
#include "core/vpn/vpn_state.h"

#include <QCoroTask>
#include <QList>

#include <memory>
#include <optional>

namespace orbvane {

class RoutingRepository;
class VpnPlatformChannel;
class VpnStatusStream;

// The tunnel's state as the runner reports it; none until the first report.
// A tunnel that comes up under the boot VPN gets its owner slot back from
// the daemon's boot record, so an app started after a reboot knows which
// account owns it. States are published in the order they came.
class VpnStatusNotifier : public ValueNotifier<std::optional<VpnState>> {
public:
    VpnStatusNotifier(VpnPlatformChannel& channel, RoutingRepository& routing, QObject* parent = nullptr);
    ~VpnStatusNotifier() override;

    // Starts listening; a second call does nothing.
    void listen();

    static bool isUp(const std::optional<VpnState>& state)
    {
        return state == VpnState::connected || state == VpnState::connecting;
    }

private:
    void arrived(VpnState state);
    QCoro::Task<void> drain();
    QCoro::Task<void> restoreOwner();

    VpnPlatformChannel& _channel;
    RoutingRepository& _routing;
    std::unique_ptr<VpnStatusStream> _stream;
    QList<VpnState> _pending;
    bool _draining = false;
};

} // namespace orbvane
