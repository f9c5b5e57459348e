#pragma once

#include "core/webdavclient/webdav_connection.h"

#include <QByteArray>
#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace orbvane {

struct WebDavMountResult {
    bool ok = false;
    // "" on success, else why.
    QString message;
    friend bool operator==(const WebDavMountResult&, const WebDavMountResult&) = default;
};

// Mounts a saved connection as a drive with the system's tool: macOS's
// osascript ("mount volume"), or GLib's gio with the gvfs WebDAV backend.
// The tool is started by name from PATH without a shell, and the password
// never goes on its command line: osascript reads it from the environment,
// gio from its standard input.
class WebDavMount {
public:
    enum class Backend { gio, osascript };
    static constexpr const char* kPasswordVariable = "ORBVANE_MOUNT_PASSWORD";
    static constexpr std::chrono::seconds kToolLimit{180};

    // What one mount runs.
    struct Command {
        QString program;
        QStringList arguments;
        // Set in the child's environment; names listed in `unset` are dropped.
        QMap<QString, QString> environment;
        QStringList unset;
        QByteArray input;
        friend bool operator==(const Command&, const Command&) = default;
    };

    // osascript on macOS, gio elsewhere.
    static Backend systemBackend();
    static std::optional<Backend> backendNamed(const QString& name);

    explicit WebDavMount(Backend backend = systemBackend());

    // Never throws: a tool that cannot start or fails gives ok false.
    QCoro::Task<WebDavMountResult> mount(WebDavConnection connection) const;

    // None for an address that is not http or https.
    static std::optional<Command> commandFor(const WebDavConnection& connection, Backend backend);
    // The tool's standard error, trimmed; else its output; else "error".
    static QString cleanFailure(const QByteArray& standardError, const QByteArray& standardOutput);

private:
    Backend _backend;
};

} // namespace orbvane
