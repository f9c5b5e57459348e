#pragma once

#include <QString>

#include <chrono>

namespace orbvane {

// Where the update check reads the manifest, and how long it waits.
struct UpdateServiceOptions {
    // The maker's base manifest address; the VPN edition's manifest is read
    // (see UpdateService::vpnEditionManifest).
    QString manifestBase = defaultManifestBase();
    std::chrono::milliseconds timeout{15000};
    // Manifests are read over https only; tests and the developer tool may
    // allow plain http to 127.0.0.1.
    bool allowLoopbackHttp = false;

    // "https://" + the build's update host + "/version-connect-macos.json".
    static QString defaultManifestBase();
    // The defaults, with the base from ORBVANE_UPDATE_MANIFEST when set and
    // plain http to 127.0.0.1 allowed when ORBVANE_UPDATE_ALLOW_LOCAL_HTTP
    // is "1" (the runner's self-updater reads the same switch).
    static UpdateServiceOptions fromEnvironment();
};

} // namespace orbvane
