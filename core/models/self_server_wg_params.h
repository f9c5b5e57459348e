#pragma once

#include "core/models/wg_peer.h"

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace orbvane {

// The own WireGuard server's settings and its client devices. The server's
// and the peers' private keys make this a secret: it is kept in the
// keychain.
struct SelfServerWgParams {
    QString privateKey;
    QString publicKey;
    QString subnet = QStringLiteral("10.66.0.0/24");
    qint64 port = 51820;
    qint64 mtu = 1420;
    QString name;
    bool allowLan = true;
    QString lanSubnet;
    QList<WgPeer> peers;

    friend bool operator==(const SelfServerWgParams&, const SelfServerWgParams&) = default;

    bool isComplete() const;

    // The first three parts of the subnet's network address ("10.66.0");
    // "10.66.0" when the subnet is not a dotted IPv4 network.
    QString prefix() const;
    // The server's own tunnel address: prefix + ".1", and that with "/24".
    QString serverAddress() const;
    QString serverAddressCidr() const;
    // The first of prefix.2 .. prefix.254 no peer holds; empty when all are
    // taken.
    QString nextPeerAddress() const;

    nlohmann::ordered_json toJson() const;
    // Missing values take the defaults; peers that are not objects are
    // skipped; a value of the wrong type throws JsonTypeError.
    static SelfServerWgParams fromJson(const nlohmann::ordered_json& json);
    QString encode() const;
    // Throws FormatError for text that is not JSON, JsonTypeError as above.
    static SelfServerWgParams decode(const QString& text);
    // Diagnostic form; the private keys are left out.
    QString toString() const;
};

size_t qHash(const SelfServerWgParams& params, size_t seed = 0);

} // namespace orbvane
