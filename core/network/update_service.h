#pragma once

#include "core/network/update_info.h"
#include "core/network/update_service_options.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orbvane {

class HttpClient;

// Reads the update manifest: the stable one, and on the beta channel also
// the beta one ("beta-" before the file name), and picks the release to
// offer. Any failure (network, time limit, a status other than 200, a body
// that is not a manifest object, an address that is not https) reads as no
// manifest. Holds no state of its own.
class UpdateService {
public:
    UpdateService(HttpClient& http, UpdateServiceOptions options = {});

    // The VPN edition's manifest, or its beta variant.
    QString manifestUrl(bool beta) const;
    // Stable only without beta; with beta the beta release (marked) when it
    // is newer than the stable one, the stable one otherwise, and whichever
    // could be read when the other could not (a lone beta stays unmarked).
    QCoro::Task<std::optional<UpdateInfo>> fetchLatest(bool beta);
    QCoro::Task<std::optional<UpdateInfo>> fetchOne(QString address);

    // The base's first "/version-connect" as "/version-vpn" (without one,
    // its first "/version"); an address that already holds "/version-vpn"
    // stays as it is.
    static QString vpnEditionManifest(const QString& base);
    // "beta-" after the last "/" (in front of an address without one).
    static QString betaVariant(const QString& address);

private:
    bool allowed(const QUrl& url) const;

    HttpClient& _http;
    UpdateServiceOptions _options;
};

} // namespace orbvane
