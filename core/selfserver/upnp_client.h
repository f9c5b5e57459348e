#pragma once

#include "core/selfserver/upnp_gateway.h"
#include "core/selfserver/upnp_settings.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace orbvane {

class HttpClient;

// A small UPnP Internet Gateway Device client: finds the home router by
// SSDP, reads its device description and calls AddPortMapping,
// DeletePortMapping and GetExternalIPAddress over SOAP. A device whose
// control address is on another host than the one that answered is
// ignored. Nothing throws: every failure becomes none or false. Make one per probe or removal; it
// keeps no state but its settings and the lease of its last mapping.
//
// Lives on the event loop; nothing blocks it.
class UpnpClient {
public:
    using Arguments = QList<QPair<QString, QString>>;

    static constexpr std::chrono::milliseconds kDescriptionTimeout{5000};
    static constexpr std::chrono::milliseconds kSoapTimeout{6000};
    // Descriptions and SOAP answers longer than this are not read.
    static constexpr qint64 kMaxAnswerBytes = 256 * 1024;
    // The lease asked for when the router refuses a mapping without expiry.
    static constexpr int kFallbackLeaseSeconds = 86400;

    UpnpClient(HttpClient& http, UpnpSettings settings);

    QCoro::Task<std::optional<UpnpGateway>> discover();
    // True when the router answered 200 to lease 0 or to the one retry
    // with lease 86400.
    QCoro::Task<bool> addMapping(UpnpGateway gateway, int port, QString description, QString protocol = "TCP");
    QCoro::Task<bool> deleteMapping(UpnpGateway gateway, int port, QString protocol = "TCP");
    // The router's external address as an IP literal (private ones too);
    // none for anything else.
    QCoro::Task<std::optional<QString>> externalIp(UpnpGateway gateway);

    // The lease the last successful addMapping got: 0 (no expiry) or
    // 86400; none before one succeeded.
    std::optional<int> lastLeaseSeconds() const { return _lastLease; }

    // --- the wire forms -------------------------------------------------------
    static QByteArray searchRequest(const QString& searchTarget);
    // The LOCATION value of one SSDP answer, or none.
    static std::optional<QString> locationHeader(const QByteArray& datagram);
    static QString escape(QString text);
    static QByteArray soapEnvelope(const QString& serviceType, const QString& action, const Arguments& arguments);

private:
    QCoro::Task<QList<QUrl>> ssdpSearch();
    QCoro::Task<std::optional<UpnpGateway>> describe(QUrl location);
    QCoro::Task<std::optional<QString>> localAddressFor(QUrl controlUrl);
    QCoro::Task<std::optional<QByteArray>> soap(UpnpGateway gateway, QString action, Arguments arguments);

    HttpClient& _http;
    UpnpSettings _settings;
    std::optional<int> _lastLease;
};

} // namespace orbvane
