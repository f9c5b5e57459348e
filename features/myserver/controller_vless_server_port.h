/*
 * Declares a VlessServerPort that leaves the work to a controller it does not own. The overrides
 * stay virtual, so a subclass can replace some and inherit the rest, as FixtureVlessServerPort
 * does.
 */
#pragma once

#include "features/myserver/vless_server_port.h"

namespace orbvane {

// Enough for a reference member; the .cpp includes the full type to call it.
class SelfServerController;

// The VLESS server port over the app's one controller.
class ControllerVlessServerPort : public VlessServerPort {
public:
    explicit ControllerVlessServerPort(SelfServerController& controller);

    QList<NotifierBase*> watched() override;
    const SelfServerState& state() const override;
    bool autostart() const override;
    std::optional<QString> currentLink() const override;

    QCoro::Task<void> refresh() override;
    QCoro::Task<void> start() override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> recheck() override;
    QCoro::Task<void> setManualHost(QString text) override;
    QCoro::Task<void> updateParams(SelfServerParams params) override;
    QCoro::Task<void> setAutostart(bool on) override;
    QCoro::Task<bool> regenerateKeys() override;

    // From here down the calls concern own servers and the routing through them.
    // FixtureVlessServerPort does not override these, so they reach the real controller there too.
    QCoro::Task<QString> connectToThisServer() override;
    QCoro::Task<void> connectToSaved(QString serverId) override;
    QCoro::Task<void> setInternetViaServer(QString serverId, bool enabled) override;
    QCoro::Task<void> setLanSubnet(QString serverId, QString text) override;
    QCoro::Task<void> setLanProbe(QString serverId, QString text) override;
    QCoro::Task<void> clearHomeRoute() override;
    QCoro::Task<void> forget(QString serverId) override;
    QCoro::Task<void> renameServer(QString serverId, QString name) override;
    QCoro::Task<QString> addFromLink(QString link, QString name) override;

protected:
    SelfServerController& controller() { return _controller; }

private:
    // Not owned: the controller must outlive the port.
    SelfServerController& _controller;
};

} // namespace orbvane
