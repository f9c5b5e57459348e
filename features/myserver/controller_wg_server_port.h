/*
 * Declares a WgServerPort that passes its calls on to a controller it does not own.
 */
#pragma once

#include "features/myserver/wg_server_port.h"

namespace orbvane {

class SelfServerWgController;

// The WireGuard server port over the app's one controller.
class ControllerWgServerPort : public WgServerPort {
public:
    explicit ControllerWgServerPort(SelfServerWgController& controller);

    QList<NotifierBase*> watched() override;
    const SelfServerWgState& state() const override;
    bool autostart() const override;

    // The tasks take their arguments by value, so a caller's own strings and params may go while a
    // task is still waiting.
    QCoro::Task<void> refresh() override;
    QCoro::Task<std::optional<QPair<QString, QString>>> routeHint() override;
    QCoro::Task<void> start() override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> updateParams(SelfServerWgParams params) override;
    QCoro::Task<void> setAutostart(bool on) override;
    QCoro::Task<bool> regenerateKeys() override;
    QCoro::Task<std::optional<WgPeer>> addPeer(QString name) override;
    QCoro::Task<void> removePeer(QString publicKey) override;
    QCoro::Task<void> renamePeer(QString publicKey, QString name) override;
    QCoro::Task<void> setPeerFullTunnel(QString publicKey, bool value) override;
    // An empty optional means there is no configuration text to show for the peer.
    std::optional<QString> peerConf(const WgPeer& peer) const override;

private:
    // Not owned, and a reference cannot be pointed elsewhere, so the port must go before the
    // controller.
    SelfServerWgController& _controller;
};

} // namespace orbvane
