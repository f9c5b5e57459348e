#pragma once

#include "core/selfserver/self_server_state.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace orbvane {

class NotifierBase;

// What the my-server page's WireGuard section does with this computer's
// WireGuard server: the controller in the app, a stand-in answering from a
// fixture in the devtool's and the tests' pictures.
class WgServerPort {
public:
    virtual ~WgServerPort();

    // Each says changed() when the state or the autostart flag may differ.
    virtual QList<NotifierBase*> watched() = 0;
    virtual const SelfServerWgState& state() const = 0;
    virtual bool autostart() const = 0;

    virtual QCoro::Task<void> refresh() = 0;
    // The tunnel network and this computer's LAN address; none when unknown.
    virtual QCoro::Task<std::optional<QPair<QString, QString>>> routeHint() = 0;
    virtual QCoro::Task<void> start() = 0;
    virtual QCoro::Task<void> stop() = 0;
    virtual QCoro::Task<void> updateParams(SelfServerWgParams params) = 0;
    virtual QCoro::Task<void> setAutostart(bool on) = 0;
    virtual QCoro::Task<bool> regenerateKeys() = 0;
    // None when no keys or no free address could be had.
    virtual QCoro::Task<std::optional<WgPeer>> addPeer(QString name) = 0;
    virtual QCoro::Task<void> removePeer(QString publicKey) = 0;
    virtual QCoro::Task<void> renamePeer(QString publicKey, QString name) = 0;
    virtual QCoro::Task<void> setPeerFullTunnel(QString publicKey, bool value) = 0;
    // None without server keys or an external host.
    virtual std::optional<QString> peerConf(const WgPeer& peer) const = 0;
};

} // namespace orbvane
