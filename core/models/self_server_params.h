#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace orbvane {

// The own VLESS+Reality server's settings. The Reality private key makes
// this a secret: it is kept in the keychain.
struct SelfServerParams {
    // The web site the server presents to anyone without the key.
    static constexpr const char* kDefaultDecoy = "www.microsoft.com";

    QString uuid;
    QString privateKey;
    QString publicKey;
    QString shortId;
    qint64 port = 443;
    QString decoy = QString::fromLatin1(kDefaultDecoy);
    QString name;
    bool allowLan = true;
    QString lanSubnet;

    friend bool operator==(const SelfServerParams&, const SelfServerParams&) = default;

    // Without the keys the controllers generate new ones.
    bool isComplete() const;

    nlohmann::ordered_json toJson() const;
    // Missing values take the defaults; a value of the wrong type throws
    // JsonTypeError.
    static SelfServerParams fromJson(const nlohmann::ordered_json& json);
    // Diagnostic form; the private key is left out.
    QString toString() const;
};

size_t qHash(const SelfServerParams& params, size_t seed = 0);

} // namespace orbvane
