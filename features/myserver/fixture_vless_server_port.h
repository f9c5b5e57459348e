#pragma once

#include "core/util/value_notifier.h"
#include "features/myserver/controller_vless_server_port.h"

namespace orbvane {

// The VLESS server as a fixture shows it: the server half answers from the
// state it was given (start runs, stop stops, changes are kept), without a
// helper or a router; the routing through own servers is the controller's.
class FixtureVlessServerPort : public NotifierBase, public ControllerVlessServerPort {
    Q_OBJECT
public:
    explicit FixtureVlessServerPort(SelfServerController& controller);

    void setState(SelfServerState state);
    void setAutostartFlag(bool on);

    QList<NotifierBase*> watched() override { return {this}; }
    const SelfServerState& state() const override { return _state; }
    bool autostart() const override { return _autostart; }
    std::optional<QString> currentLink() const override;

    QCoro::Task<void> refresh() override;
    QCoro::Task<void> start() override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> recheck() override;
    QCoro::Task<void> setManualHost(QString text) override;
    QCoro::Task<void> updateParams(SelfServerParams params) override;
    QCoro::Task<void> setAutostart(bool on) override;
    QCoro::Task<bool> regenerateKeys() override;

private:
    void publishRun(SelfServerRunState run);

    SelfServerState _state;
    bool _autostart = false;
};

} // namespace orbvane
