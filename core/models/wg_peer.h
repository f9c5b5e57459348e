#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace orbvane {

// One client device of the own WireGuard server. The private key is kept so
// the device's configuration file can be made again.
struct WgPeer {
    QString name;
    QString publicKey{};
    QString privateKey{};
    QString address; // dotted IPv4 tunnel address, no prefix length
    QString presharedKey{};
    bool fullTunnel = false;

    friend bool operator==(const WgPeer&, const WgPeer&) = default;

    nlohmann::ordered_json toJson() const;
    // Missing values take the defaults; a value of the wrong type throws
    // JsonTypeError.
    static WgPeer fromJson(const nlohmann::ordered_json& json);
    // Diagnostic form; the keys are left out.
    QString toString() const;
};

size_t qHash(const WgPeer& peer, size_t seed = 0);

} // namespace orbvane
