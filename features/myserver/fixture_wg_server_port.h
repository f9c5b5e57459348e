#pragma once

#include "core/util/value_notifier.h"
#include "features/myserver/wg_server_port.h"

namespace orbvane {

// The WireGuard server as a fixture shows it: answers from the state it
// was given (start runs, stop stops, devices and changes are kept, new
// devices get fresh random keys), without a helper or a router.
class FixtureWgServerPort : public NotifierBase, public WgServerPort {
    Q_OBJECT
public:
    FixtureWgServerPort();

    void setState(SelfServerWgState state);
    void setAutostartFlag(bool on);
    void setRouteHint(std::optional<QPair<QString, QString>> hint);

    QList<NotifierBase*> watched() override { return {this}; }
    const SelfServerWgState& state() const override { return _state; }
    bool autostart() const override { return _autostart; }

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
    std::optional<QString> peerConf(const WgPeer& peer) const override;

private:
    void publishRun(SelfServerRunState run);
    template <typename Change>
    void changePeer(const QString& publicKey, Change change);

    SelfServerWgState _state;
    bool _autostart = false;
    std::optional<QPair<QString, QString>> _routeHint;
};

} // namespace orbvane
