// orbvane-helper: the root helper daemon. Runs the tunnel engine for the
// app and answers on its Unix-domain command socket.
//
//   orbvane-helper [--support-dir DIR] [--allowed-uid UID] [--tool-dir DIR]
//                  [--console-prefs FILE] [--nat nft|pf] [--pf-conf FILE]
//                  [--pf-anchor FILE]
//
// --support-dir DIR  keep bin/, run/ and helper.sock under DIR instead of the
//                    installed support folder (for tests and unprivileged runs)
// --allowed-uid UID  serve this user besides root and the daemon's own user;
//                    the installer instead writes the uid into the root-owned
//                    file "allowed-uid" in the support folder. That user's
//                    app preferences give the home servers' probe addresses.
// --tool-dir DIR     run every system tool (ip, ping, ...) from DIR by its
//                    base name, for stand-ins
// --console-prefs FILE  read that user's preferences from FILE instead of
//                    ~/.config/com.halvoraconnect.app.json (for tests)
// --nat nft|pf       how the own WireGuard server's clients are translated
//                    out: nftables (the default here) or macOS's pf
// --pf-conf FILE     the pf configuration the pf form patches once
//                    (/etc/pf.conf); its backup lies beside it
// --pf-anchor FILE   the pf anchor's rule file (/etc/pf.anchors/orbvane-wg)
//
// The support folder, bin/, run/ and run/boot/ must belong to the daemon's
// user alone (see SupportFolder); otherwise the daemon says why and exits
// with status 1, as it does when another daemon serves the same folder.

#include "daemon/boot_vpn.h"
#include "daemon/command_server.h"
#include "daemon/daemon_log.h"
#include "daemon/daemon_paths.h"
#include "daemon/peer_policy.h"
#include "daemon/real_scheduler.h"
#include "daemon/self_server.h"
#include "daemon/start_request.h"
#include "daemon/support_folder.h"
#include "daemon/system/linux_network_probe.h"
#include "daemon/system/netlink_path_watch.h"
#include "daemon/system/nft_nat_routing.h"
#include "daemon/system/pf_nat_routing.h"
#include "daemon/system/posix_command_runner.h"
#include "daemon/system_home_lan_routing.h"
#include "daemon/tunnel.h"
#include "daemon/wg_server.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/stat.h>

using namespace orbvane::daemon;

namespace {

struct Options {
    DaemonPaths paths;
    std::optional<uid_t> allowedUid;
    SystemTools tools;
    std::optional<std::string> consolePrefs;
    bool pfNat = false;
    PfPaths pfPaths;
};

[[noreturn]] void usage(const char* problem)
{
    std::cerr << "orbvane-helper: " << problem << "\n"
              << "usage: orbvane-helper [--support-dir DIR] [--allowed-uid UID] [--tool-dir DIR] "
                 "[--console-prefs FILE] [--nat nft|pf] [--pf-conf FILE] [--pf-anchor FILE]\n";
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
            // The largest uid_t means "no user" to the system.
            constexpr std::int64_t kLargestUid = static_cast<uid_t>(-1) - 1;
            const auto uid = parseRequestInteger(value);
            if (!uid || *uid < 0 || *uid > kLargestUid || value.front() == '+' || value.front() == '-')
                usage("--allowed-uid takes a decimal user id up to 4294967294");
            options.allowedUid = static_cast<uid_t>(*uid);
        } else if (arg == "--tool-dir") {
            if (value.empty())
                usage("empty tool folder");
            options.tools = SystemTools::fromDir(std::filesystem::absolute(value).lexically_normal().string());
        } else if (arg == "--console-prefs") {
            if (value.empty())
                usage("empty preference file");
            options.consolePrefs = std::filesystem::absolute(value).string();
        } else if (arg == "--nat") {
            if (value != "nft" && value != "pf")
                usage("--nat takes nft or pf");
            options.pfNat = value == "pf";
        } else if (arg == "--pf-conf" || arg == "--pf-anchor") {
            if (value.empty())
                usage(("empty file for " + arg).c_str());
            (arg == "--pf-conf" ? options.pfPaths.pfConf : options.pfPaths.anchor) =
                std::filesystem::absolute(value).lexically_normal().string();
        } else {
            usage(("unknown option " + arg).c_str());
        }
    }
    return options;
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    default:
        return "SIGHUP";
    }
}

// SIGTERM, SIGINT and SIGHUP (a closed terminal) are taken by a thread of
// their own (never inside a signal handler), which stops the tunnel, lets
// the last pushes out and ends the process.
void handleSignals(const sigset_t& signals, Tunnel& tunnel, CommandServer& server)
{
    std::thread([signals, &tunnel, &server] {
        int received = 0;
        while (sigwait(&signals, &received) != 0) {
        }
        tunnel.stop(signalName(received));
        server.flush();
        std::_Exit(0);
    }).detach();
}

[[noreturn]] void refuse(const std::string& why)
{
    std::cerr << "orbvane-helper: " << why << "\n";
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    // What the daemon creates gets the modes it asks for, whatever umask
    // it was started with.
    ::umask(022);

    ::signal(SIGPIPE, SIG_IGN);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::string error;
    const auto folder = SupportFolder::open(options.paths, error);
    if (!folder)
        refuse(error);
    if (error = folder->lock(); !error.empty())
        refuse(error);
    const DaemonPaths& paths = folder->paths();
    DaemonLog log(folder->runFd(), paths.dataDir());
    PosixCommandRunner runner;
    NetlinkPathWatch pathWatch;
    LinuxNetworkProbe networkProbe(runner, options.tools);
    // The user allowed at install is the app's user, whose preferences
    // name the home servers' probes.
    std::optional<uid_t> appUser = options.allowedUid;
    if (!appUser)
        appUser = PeerPolicy::readAllowedUidFile(folder->supportFd(), "allowed-uid");
    SystemHomeLanRouting homeLan(LanProbePreferences(appUser, options.consolePrefs));
    RealScheduler scheduler;
    Tunnel tunnel(*folder, log, TunnelEnvironment{runner, options.tools, pathWatch, networkProbe, homeLan, scheduler});
    tunnel.endLeftoverEngines();
    BootVpn bootVpn(*folder, tunnel, scheduler);
    std::unique_ptr<NatRouting> nat;
    if (options.pfNat)
        nat = std::make_unique<PfNatRouting>(runner, options.tools, log, folder->runFd(), options.pfPaths);
    else
        nat = std::make_unique<NftNatRouting>(runner, options.tools, folder->runFd());
    SelfServer proxyServer(*folder, log, runner, options.tools, scheduler);
    WgServer wgServer(*folder, log, runner, options.tools, *nat, scheduler);
    CommandServer server(*folder, tunnel, bootVpn, {proxyServer, wgServer},
                         PeerPolicy::forDaemon(*folder, options.allowedUid), scheduler);
    // Signals stay blocked until now: one that came meanwhile waits for
    // this thread.
    handleSignals(signals, tunnel, server);
    if (error = server.listen(); !error.empty()) {
        std::cerr << error << "\n";
        return 1;
    }
    tunnel.appendLog("helper", "orbvane-helper started, listening on " + paths.socketPath());
    bootVpn.startTimer();
    // Each on a thread of its own: a restore waits for its engine's start
    // check and must hold up neither the other nor the socket.
    std::thread([&proxyServer] { proxyServer.restoreIfWanted(); }).detach();
    std::thread([&wgServer] { wgServer.restoreIfWanted(); }).detach();
    server.serve();
    return 0;
}
