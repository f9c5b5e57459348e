/*
 * Learns the address under which others reach this computer, asking the router over UPnP first and
 * the HTTP echo services only when that gave no public address. run() takes the gateway from the
 * caller's slot or discovers it, adds a mapping if one is asked for, reads the external address
 * and stores the host found. The gateway lives in the slot and not in the probe, so later calls
 * with the same slot skip the discovery.
 */
#include "core/selfserver/external_host_probe.h"

#include "core/selfserver/ip_echo.h"
#include "core/selfserver/own_server_values.h"
#include "core/selfserver/upnp_client.h"
#include "core/storage/self_server_repository.h"
#include "core/util/log_categories.h"

namespace orbvane {

ExternalHostProbe::ExternalHostProbe(HttpClient& http, SelfServerRepository* repository, UpnpSettings settings)
    : _http(http), _repository(repository), _settings(std::move(settings))
{
}

QCoro::Task<std::optional<UpnpGateway>> ExternalHostProbe::gateway(std::optional<UpnpGateway>* slot)
{
    if (*slot) {
        // A copy: QCoro's return_value moves from a non-const lvalue, which
        // would empty the slot.
        const std::optional<UpnpGateway> cached = *slot;
        co_return cached;
    }
    UpnpClient client(_http, _settings);
    auto discovering = client.discover();
    auto found = co_await std::move(discovering);
    // Tested again because another call sharing the slot may have filled it while discovery was
    // suspended. The earlier find stays in the slot; this call still returns its own.
    if (found && !*slot)
        *slot = found;
    co_return found;
}

QCoro::Task<ExternalHostProbeResult> ExternalHostProbe::run(std::optional<UpnpGateway>* slot,
                                                            std::optional<UpnpMappingRequest> mapping)
{
    ExternalHostProbeResult result{UpnpResult::notFound(), std::nullopt, std::nullopt};
    auto finding = gateway(slot);
    const auto found = co_await std::move(finding);
    if (found) {
        UpnpClient client(_http, _settings);
        // Stays true when no mapping is asked for, so that ok then means only that a gateway was
        // found.
        bool mapped = true;
        if (mapping) {
            auto adding = client.addMapping(*found, mapping->port, mapping->description, mapping->protocol);
            mapped = co_await std::move(adding);
            // Must be read from the same client that made the request, before it goes out of
            // scope.
            result.leaseSeconds = client.lastLeaseSeconds();
        }
        auto asking = client.externalIp(*found);
        const auto routerAddress = co_await std::move(asking);
        // The mapping's outcome does not decide about the host: after a refusal ok is false, yet
        // the router's address is still used.
        result.upnp = UpnpResult{
            .ok = mapped,
            .externalIp = routerAddress,
            .gatewayHost = found->controlUrl.host(),
            .message = mapped ? std::nullopt : std::optional(QString::fromUtf8(UpnpResult::kMappingRefusedMessage)),
        };
        // A router behind another NAT reports a private or shared address:
        // shown as it is, but other devices cannot reach it.
        if (routerAddress)
            result.host = publicAddressLiteral(*routerAddress);
        if (routerAddress && !result.host)
            qCInfo(lcNet, "the router's external address is no public address");
    }
    if (!result.host) {
        auto echoing = fetchExternalIpViaHttp(_http, _settings.echoEndpoints);
        result.host = co_await std::move(echoing);
    }
    // A probe that found nothing writes nothing, so a host stored earlier survives it.
    if (_repository && result.host && !result.host->isEmpty()) {
        auto storing = _repository->setExternalHost(result.host);
        co_await std::move(storing);
    }
    co_return result;
}

QCoro::Task<void> ExternalHostProbe::removeMapping(UpnpGateway gateway, int port, QString protocol)
{
    UpnpClient client(_http, _settings);
    auto removing = client.deleteMapping(std::move(gateway), port, protocol);
    if (!co_await std::move(removing))
        qCInfo(lcNet, "the router kept the %s mapping of port %d", qPrintable(protocol), port);
}

QCoro::Task<bool> ExternalHostProbe::renewMapping(UpnpGateway gateway, UpnpMappingRequest mapping)
{
    UpnpClient client(_http, _settings);
    auto adding = client.addMapping(std::move(gateway), mapping.port, mapping.description, mapping.protocol);
    co_return co_await std::move(adding);
}

} // namespace orbvane
