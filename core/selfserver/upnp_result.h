#pragma once

#include <QString>

#include <optional>

namespace orbvane {

// The outcome of one external-address probe.
struct UpnpResult {
    // The router took the port mapping (also true when none was asked for).
    bool ok = false;
    // The external address the router reports.
    std::optional<QString> externalIp;
    // The host of the gateway's control URL.
    std::optional<QString> gatewayHost;
    // Why it failed.
    std::optional<QString> message;

    friend bool operator==(const UpnpResult&, const UpnpResult&) = default;

    // Every controller starts with this one.
    static UpnpResult notTried();
    // No router answered the search.
    static UpnpResult notFound();
    static constexpr const char* kNotTriedMessage = "not tried";
    static constexpr const char* kNotFoundMessage = "IGD не найден (UPnP выключен?)";
    static constexpr const char* kMappingRefusedMessage = "AddPortMapping отклонён роутером";
};

} // namespace orbvane
