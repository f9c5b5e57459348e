#pragma once

#include "runner/daemon_timings.h"
#include "runner/helper_layout.h"

#include <QString>

#include <optional>

#include <sys/types.h>
#include <unistd.h>

namespace orbvane {

class HelperClient;

// Installs the helper daemon as a systemd service, once, with root rights.
//
// The installation is a bash script: it copies the daemon, the two engine
// executables and the engines' data files from the source folder into the
// support folder's bin/ (executables replaced by rename, root:root 755),
// writes the unit "/etc/systemd/system/ru.halvoraconnect.helper.service",
// the launchd-style property list beside it for the record, and
// "<support>/allowed-uid" naming the runner's user, then reloads systemd,
// enables the unit and restarts it. The script runs through pkexec (the
// system's authentication dialog), or straight through bash when the runner
// already is root.
//
// Everything here blocks its caller: it runs on the work queue.
class DaemonInstaller {
public:
    struct Options {
        bool runAsRoot = ::geteuid() == 0;
        // The user the daemon serves besides root.
        uid_t runnerUid = ::getuid();
    };

    DaemonInstaller(HelperClient& helper, HelperLayout layout, DaemonTimings timings, Options options);

    // True when the client is connected afterwards: connects, else installs
    // and waits for the new daemon's socket.
    bool ensureHelper();
    // Builds the script and runs it; true when it ran to its end.
    bool installDaemon();
    // Whether the folder the installer copies the daemon and the engines
    // from is there (without it nothing can be installed).
    bool hasBundle() const;
    // Runs a shell script with root rights; true when it succeeded. The
    // script lives in a folder of its own that only this user can enter,
    // removed afterwards.
    bool runPrivileged(const QString& script);

    // The installation script for the layout; nothing when one of its paths
    // holds a line break, which neither the unit nor the script could carry.
    std::optional<QString> installScript() const;
    static QString unitText(const HelperLayout& layout);
    static QString propertyListText(const HelperLayout& layout);
    // One shell word that stands for exactly `text`.
    static QString shellQuoted(const QString& text);

private:
    HelperClient& _helper;
    const HelperLayout _layout;
    const DaemonTimings _timings;
    const Options _options;
};

} // namespace orbvane
