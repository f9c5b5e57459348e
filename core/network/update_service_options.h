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
};

} // namespace orbvane
