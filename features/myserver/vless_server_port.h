#pragma once

#include "core/selfserver/self_server_state.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace orbvane {

class NotifierBase;

// What the my-server page does with this computer's VLESS server and with
// the own servers it connects through: the controller in the app, a
// stand-in answering from a fixture in the devtool's and the tests'
// pictures.
class VlessServerPort {
public:
    virtual ~VlessServerPort();

    // Each says changed() when the state or the autostart flag may differ.
    virtual QList<NotifierBase*> watched() = 0;
    virtual const SelfServerState& state() const = 0;
    virtual bool autostart() const = 0;
    // The share link, or none without complete keys or an external host.
    virtual std::optional<QString> currentLink() const = 0;

    // --- the server ---------------------------------------------------------
    virtual QCoro::Task<void> refresh() = 0;
    virtual QCoro::Task<void> start() = 0;
    virtual QCoro::Task<void> stop() = 0;
    virtual QCoro::Task<void> recheck() = 0;
    virtual QCoro::Task<void> setManualHost(QString text) = 0;
    virtual QCoro::Task<void> updateParams(SelfServerParams params) = 0;
    virtual QCoro::Task<void> setAutostart(bool on) = 0;
    virtual QCoro::Task<bool> regenerateKeys() = 0;

    // --- own servers elsewhere ----------------------------------------------
    virtual QCoro::Task<QString> connectToThisServer() = 0;
    virtual QCoro::Task<void> connectToSaved(QString serverId) = 0;
    virtual QCoro::Task<void> setInternetViaServer(QString serverId, bool enabled) = 0;
    virtual QCoro::Task<void> setLanSubnet(QString serverId, QString text) = 0;
    virtual QCoro::Task<void> setLanProbe(QString serverId, QString text) = 0;
    virtual QCoro::Task<void> clearHomeRoute() = 0;
    virtual QCoro::Task<void> forget(QString serverId) = 0;
    virtual QCoro::Task<void> renameServer(QString serverId, QString name) = 0;
    virtual QCoro::Task<QString> addFromLink(QString link, QString name) = 0;
};

} // namespace orbvane
