#pragma once

#include "channel/in_process_messenger.h"
#include "core/selfserver/self_server_controller.h"
#include "core/selfserver/self_server_wg_controller.h"
#include "core/util/qt_timer_source.h"
#include "core/vpn/vpn_platform_channel.h"
#include "tests/support/fake_runner.h"
#include "tools/devtool/args.h"

#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>

namespace orbvane {
class DefaultServerNotifier;
}

namespace orbvane::devtool {

class DevtoolContext;

// The VPN side of the routing actions, recorded instead of connecting;
// --vpn says whether the tunnel counts as up.
class RecordingSelfServerVpn : public SelfServerVpn {
public:
    explicit RecordingSelfServerVpn(bool up) : _up(up) {}
    void notifyManualServerPick() override;
    QCoro::Task<void> connect() override;
    bool connectedOrConnecting() const override { return _up; }
    // {"method"} or {"method", "args"} in call order.
    const nlohmann::ordered_json& calls() const { return _calls; }

private:
    bool _up;
    nlohmann::ordered_json _calls = nlohmann::ordered_json::array();
};

// Both own-server controllers over the tool's services, their runner
// played from --fake-runner (every method missing without one) and their
// network pointed by the UPnP options.
class OwnServerHarness {
public:
    // Throws UsageError for an unreadable script or options.
    OwnServerHarness(DevtoolContext& ctx, const Args& args, bool vpnUp = false);
    ~OwnServerHarness();
    OwnServerHarness(const OwnServerHarness&) = delete;
    OwnServerHarness& operator=(const OwnServerHarness&) = delete;

    SelfServerController& vless() { return *_vless; }
    SelfServerWgController& wg() { return *_wg; }
    DefaultServerNotifier& defaultServer() { return *_defaultServer; }
    const RecordingSelfServerVpn& vpn() const { return *_vpn; }
    // The runner's calls on "orbvane/vpn" as [{"method", "args"}].
    nlohmann::ordered_json calls() const;

private:
    InProcessMessenger _messenger;
    test::FakeRunner _runner;
    VpnPlatformChannel _channel;
    QtTimerSource _timers;
    std::unique_ptr<DefaultServerNotifier> _defaultServer;
    std::shared_ptr<RecordingSelfServerVpn> _vpn;
    std::unique_ptr<SelfServerController> _vless;
    std::unique_ptr<SelfServerWgController> _wg;
};

} // namespace orbvane::devtool
