#pragma once

#include "runner/daemon_answer.h"
#include "runner/daemon_requests.h"
#include "runner/daemon_timings.h"

#include <QString>

#include <optional>

namespace orbvane {

class DaemonInstaller;
class HelperClient;

// The "orbvane/vpn" methods the helper daemon answers, one blocking call
// each, run on the work queue. Each obtains a connection as far as it needs
// one:
//   ensure        connect, else install the daemon and wait for it
//   connect       connect once; no installation
//   none          send only over an existing connection
//   if connected  the default answer without a connection
// then sends its request, reads the reply and maps it to the answer or to a
// platform error ("no_helper", "start_failed", "boot_vpn_failed", or the
// daemon's own reason for the own-server starts). prepare() fails with
// kNoHelperBundle when no daemon answers and there is no bundle to install
// one from.
class DaemonOperations {
public:
    DaemonOperations(HelperClient& helper, DaemonInstaller& installer, DaemonTimings timings);

    static constexpr const char* kNoHelperBundle = "no_helper_bundle";

    DaemonAnswer prepare();
    DaemonAnswer getBootVpn();
    DaemonAnswer setBootVpn(bool enabled);
    DaemonAnswer startVpn(const DaemonRequests::StartVpn& request);
    DaemonAnswer stopVpn();
    DaemonAnswer getStatus();
    DaemonAnswer getLogs();
    DaemonAnswer clearLogs();
    DaemonAnswer xrayVersion();
    DaemonAnswer selfServerGenKeys();
    DaemonAnswer startSelfServer(const DaemonRequests::SelfServerStart& request);
    DaemonAnswer stopSelfServer();
    DaemonAnswer selfServerStatus();
    DaemonAnswer selfServerWgGenKeys();
    DaemonAnswer startSelfServerWg(const DaemonRequests::WgServerStart& request);
    DaemonAnswer stopSelfServerWg();
    DaemonAnswer selfServerWgStatus();

private:
    bool connectOnce();
    // The reply, or `whenAbsent` when there was none (not connected, or no
    // reply in time).
    QString send(const QString& request, const QString& whenAbsent);
    // A daemon older than this runner answers exactly "ERR\nunknown
    // command" to a command it lacks: install the daemon again, wait for
    // it and send the request once more.
    QString retryOnOutdatedDaemon(const QString& request, const QString& reply, const QString& whenAbsent);
    DaemonAnswer keyPair(const QString& command, bool reinstallWhenOutdated);
    DaemonAnswer startOwnServer(const std::optional<QString>& request);
    DaemonAnswer sendIfConnected(const QString& request);
    DaemonAnswer statusWord(const QString& request);

    HelperClient& _helper;
    DaemonInstaller& _installer;
    const DaemonTimings _timings;
};

} // namespace orbvane
