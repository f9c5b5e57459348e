#pragma once

#include "core/selfserver/own_server_controller.h"

#include <QCoroTask>
#include <QPair>
#include <QString>

#include <optional>

namespace orbvane {

// This computer's own WireGuard server (a sing-box endpoint the helper runs
// with NAT to the default interface) and its client devices: each device
// gets a key pair from the helper, a preshared key and the next free
// tunnel address, and a configuration text to import.
//
// Adding or removing a device, and new server keys, restart a running
// server; renaming and the full-tunnel flag only change the texts. Only
// stop() passes the helper's error on. Lives on the event loop for the
// whole run.
class SelfServerWgController : public OwnServerController<SelfServerWgParams> {
public:
    explicit SelfServerWgController(SelfServerDeps deps);

    QCoro::Task<bool> regenerateKeys() override;
    // The tunnel network and this computer's LAN address toward the router,
    // for a route on the router; none without a router.
    QCoro::Task<std::optional<QPair<QString, QString>>> routeHint();

    // The new device, or none when the helper gave no keys or every address
    // of the tunnel network is taken (keygenFailed either way). A name, here
    // and in renamePeer, is one line: AppError otherwise.
    QCoro::Task<std::optional<WgPeer>> addPeer(QString name);
    QCoro::Task<void> removePeer(QString publicKey);
    QCoro::Task<void> renamePeer(QString publicKey, QString name);
    QCoro::Task<void> setPeerFullTunnel(QString publicKey, bool value);
    // The device's configuration text; none without server keys or an
    // external host.
    std::optional<QString> peerConf(const WgPeer& peer) const;

protected:
    QCoro::Task<SelfServerWgParams> loadParams() override;
    SelfServerWgParams normalized(SelfServerWgParams params) const override;
    QCoro::Task<void> saveParams(SelfServerWgParams params) override;
    bool isComplete(const SelfServerWgParams& params) const override;
    QCoro::Task<void> startOnHelper(SelfServerWgParams params) override;
    QCoro::Task<void> stopOnHelper() override;
    QCoro::Task<QString> helperStatus() override;
    QCoro::Task<QMap<QString, QString>> helperKeyPair() override;
    bool wantedStored() override;
    QCoro::Task<void> storeWanted(bool wanted) override;
    bool autostartStored() override;
    QCoro::Task<void> storeAutostart(bool on) override;
    QString mappingProtocol() const override;
    QString mappingDescription() const override;
    SelfServerError errorForCode(const QString& code) const override;
    bool probesOnRefresh() const override { return false; }

private:
    QCoro::Task<void> savePeers(QList<WgPeer> peers);
};

} // namespace orbvane
