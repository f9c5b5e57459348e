#pragma once

#include "core/selfserver/upnp_gateway.h"
#include "core/selfserver/upnp_result.h"
#include "core/selfserver/upnp_settings.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orbvane {

class HttpClient;
class SelfServerRepository;

// A port the probe asks the router to forward to this computer.
struct UpnpMappingRequest {
    int port = 0;
    QString protocol;
    QString description;
};

struct ExternalHostProbeResult {
    UpnpResult upnp;
    // The router's answer when it is a public address, else the echo
    // services'; none when neither knew one.
    std::optional<QString> host;
    // The granted lease of the mapping: 0 (none) or 86400 seconds.
    std::optional<int> leaseSeconds;
};

// Where both own-server controllers learn how other devices reach this
// computer: the router from the controller's gateway slot (searched for and
// kept there when empty), the mapping when one is asked for, the router's
// external address, else the IP echo services. A non-empty host is stored
// as the shared external host (when a repository is given).
class ExternalHostProbe {
public:
    ExternalHostProbe(HttpClient& http, SelfServerRepository* repository, UpnpSettings settings);

    // SLOT must outlive the probe; several probes may share it.
    QCoro::Task<ExternalHostProbeResult> run(std::optional<UpnpGateway>* slot,
                                             std::optional<UpnpMappingRequest> mapping);

    // The gateway of SLOT, searched for and kept there when empty.
    QCoro::Task<std::optional<UpnpGateway>> gateway(std::optional<UpnpGateway>* slot);
    // Removes a mapping; the answer is only logged.
    QCoro::Task<void> removeMapping(UpnpGateway gateway, int port, QString protocol);
    // Asks for the mapping again (a lease running out).
    QCoro::Task<bool> renewMapping(UpnpGateway gateway, UpnpMappingRequest mapping);

private:
    HttpClient& _http;
    SelfServerRepository* _repository;
    UpnpSettings _settings;
};

} // namespace orbvane
