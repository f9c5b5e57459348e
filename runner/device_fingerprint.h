#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace orbvane {

// A stable identifier of this machine for the account server, which never
// sees the machine id itself: the machine id (/etc/machine-id) keys an
// HMAC-SHA256 of this application's own id, and the first 16 bytes become
// a version-4 UUID, in upper case. This is systemd's scheme for
// application-specific machine ids, so `systemd-id128 machine-id
// --app-specific=<kAppId> --uuid` prints the same value.
class DeviceFingerprint {
public:
    static constexpr const char* kMachineIdPath = "/etc/machine-id";
    static constexpr const char* kAppId = "f1802df0bb064ce980e95999a19475f9";

    // Nothing when the file cannot be read or holds no machine id.
    static std::optional<QString> fromMachineIdFile(const QString& path = QString::fromLatin1(kMachineIdPath));
    // `machineId`: 32 hexadecimal digits.
    static std::optional<QString> fromMachineId(const QByteArray& machineId);
};

} // namespace orbvane
