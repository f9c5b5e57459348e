#pragma once

#include <QString>
#include <QVariantMap>

namespace orbvane {

// What the P2P session manager needs of the slot it works for: the relay
// agent that carries signals, the port of the slot's own file server, and
// the candidate store that records each peer's bridge route.
class P2pHost {
public:
    virtual ~P2pHost() = default;

    // Sends one signal through the slot's current relay agent; false when
    // there is none or it could not send.
    virtual bool sendP2pSignal(const QVariantMap& signal) = 0;
    // The running server's bound port, else the last one it bound.
    virtual quint16 localServerPort() const = 0;
    // Records the peer's bridge authority ("127.0.0.1:<port>"); an empty
    // one removes the route.
    virtual void noteBridgeEndpoint(const QString& peer, const QString& authority) = 0;
};

} // namespace orbvane
