#pragma once

#include "core/p2p/p2p_host.h"

#include <QList>
#include <QMap>
#include <QStringList>

namespace orbvane::test {

// A slot for the P2P manager that records what it sends and notes.
class RecordingP2pHost : public P2pHost {
public:
    bool sendP2pSignal(const QVariantMap& signal) override;
    quint16 localServerPort() const override { return port; }
    void noteBridgeEndpoint(const QString& peer, const QString& authority) override;

    QStringList kindsSent() const;

    QList<QVariantMap> sent;
    bool relayConnected = true;
    quint16 port = 1;
    QMap<QString, QString> bridges;
};

} // namespace orbvane::test
