#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace orbvane {

// The settings of one slot's file server, as the controller stores them.
// The defaults of a slot with nothing stored (a generated password, the
// slot's own port) come from the controller.
struct FileServerConfig {
    QString rootPath;
    QString username = QStringLiteral("orbvane");
    // Basic authentication; also the source of the end-to-end file key.
    QString password;
    int port = 8080;
    bool remoteEnabled = false;
    // 0 = remote access never switches itself off.
    int remoteAutoOffMinutes = 0;
    bool readOnly = false;

    friend bool operator==(const FileServerConfig&, const FileServerConfig&) = default;

    // A root and a password: the server can start.
    bool isConfigured() const;

    nlohmann::ordered_json toJson() const;
    static FileServerConfig fromJson(const nlohmann::ordered_json& json);
    // The password is left out.
    QString toString() const;
};

} // namespace orbvane
