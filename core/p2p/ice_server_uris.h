#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace orbvane {

// The relay's ICE list ({"urls", "username", "credential"} objects, "urls"
// one text or a list) in the form webrtcbin takes: one "stun://host:port"
// for "stun-server" and "turn(s)://user:pass@host:port" URIs for
// "add-turn-server", user and password percent-encoded. webrtcbin holds a
// single STUN server, so the first one wins; TURN entries without
// credentials cannot be used and are left out, as are schemes it does not
// speak. The TURN URIs carry secrets: never log them.
struct IceServerUris {
    QString stunServer;
    QStringList turnServers;

    static IceServerUris fromIceServers(const QVariantList& iceServers);

    friend bool operator==(const IceServerUris&, const IceServerUris&) = default;
};

} // namespace orbvane
