// orbvane-helper: the root helper daemon. Runs the tunnel engine for the
// app and answers on its Unix-domain command socket.
//
//   orbvane-helper [--support-dir DIR] [--allowed-uid UID]
//
// --support-dir DIR  keep bin/, run/ and helper.sock under DIR instead of the
//                    installed support folder (for tests and unprivileged runs)
// --allowed-uid UID  serve this user besides root and the daemon's own user;
//                    the installer instead writes the uid into the root-owned
//                    file "allowed-uid" in the support folder

#include "daemon/boot_vpn.h"
#include "daemon/command_server.h"
#include "daemon/daemon_log.h"
#include "daemon/daemon_paths.h"
#include "daemon/no_home_lan_routing.h"
#include "daemon/peer_policy.h"
#include "daemon/real_scheduler.h"
#include "daemon/start_request.h"
#include "daemon/system/linux_network_probe.h"
#include "daemon/system/netlink_path_watch.h"
#include "daemon/system/posix_command_runner.h"
#include "daemon/tunnel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include <signal.h>

using namespace orbvane::daemon;

namespace {

struct Options {
    DaemonPaths paths;
    std::optional<uid_t> allowedUid;
};

[[noreturn]] void usage(const char* problem)
{
    std::cerr << "orbvane-helper: " << problem << "\n"
              << "usage: orbvane-helper [--support-dir DIR] [--allowed-uid UID]\n";
    std::exit(2);
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            usage("options");
        if (i + 1 >= argc)
            usage(("missing value for " + arg).c_str());
        const std::string value = argv[++i];
        if (arg == "--support-dir") {
            if (value.empty())
                usage("empty support folder");
            // Absolute, since engines run with the run folder as their
            // working folder and get their configuration by path.
            options.paths.supportDir = std::filesystem::absolute(value).lexically_normal().string();
            if (options.paths.supportDir.size() > 1 && options.paths.supportDir.back() == '/')
                options.paths.supportDir.pop_back();
        } else if (arg == "--allowed-uid") {
            const auto uid = parseRequestInteger(value);
            if (!uid || *uid < 0 || value.front() == '+' || value.front() == '-')
                usage("--allowed-uid takes a decimal user id");
            options.allowedUid = static_cast<uid_t>(*uid);
        } else {
            usage(("unknown option " + arg).c_str());
        }
    }
    return options;
}

// SIGTERM and SIGINT are taken by a thread of their own (never inside a
// signal handler), which stops the tunnel, lets the last pushes out and
// ends the process.
void handleSignals(const sigset_t& signals, Tunnel& tunnel, CommandServer& server)
{
    std::thread([signals, &tunnel, &server] {
        int received = 0;
        while (sigwait(&signals, &received) != 0) {
        }
        tunnel.stop(received == SIGTERM ? "SIGTERM" : "SIGINT");
        server.flush();
        std::_Exit(0);
    }).detach();
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    const DaemonPaths& paths = options.paths;

    ::signal(SIGPIPE, SIG_IGN);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    paths.ensureDirs();
    DaemonLog log(paths.dataDir());
    PosixCommandRunner runner;
    SystemTools tools;
    NetlinkPathWatch pathWatch;
    LinuxNetworkProbe networkProbe;
    NoHomeLanRouting homeLan;
    RealScheduler scheduler;
    Tunnel tunnel(paths, log,
                  TunnelEnvironment{.runner = runner,
                                    .tools = tools,
                                    .pathWatch = pathWatch,
                                    .networkProbe = networkProbe,
                                    .homeLan = homeLan,
                                    .scheduler = scheduler});
    BootVpn bootVpn(paths, tunnel, scheduler);
    CommandServer server(paths, tunnel, bootVpn, PeerPolicy::forDaemon(paths.allowedUidFile(), options.allowedUid));
    // Signals stay blocked until now: one that came meanwhile waits for
    // this thread.
    handleSignals(signals, tunnel, server);
    if (const std::string error = server.listen(); !error.empty()) {
        std::cerr << error << "\n";
        return 1;
    }
    tunnel.appendLog("helper", "orbvane-helper started, listening on " + paths.socketPath());
    bootVpn.startTimer();
    server.serve();
    return 0;
}
