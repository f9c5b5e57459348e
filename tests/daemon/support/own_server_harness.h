#pragma once

#include "daemon/daemon_commands.h"
#include "daemon/daemon_log.h"
#include "daemon/nat_routing.h"
#include "daemon/own_server_engine.h"
#include "daemon/port_check.h"
#include "daemon/self_server.h"
#include "daemon/wg_server.h"
#include "tests/daemon/support/daemon_test_support.h"
#include "tests/daemon/support/manual_scheduler.h"

#include <mutex>
#include <string>
#include <vector>

namespace orbvane::daemon::test {

// Records the routing it is asked for: "apply WGNET LAN 1|0" and "clear".
class RecordingNat : public NatRouting {
public:
    std::string apply(const std::string& wgnet, const std::string& lan, bool allowLan) override;
    // Every apply() from now on answers why (empty: it succeeds).
    void failApply(const std::string& why);
    void clear() override;
    std::vector<std::string> calls() const;
    void forget();

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _calls;
    std::string _applyFailure;
};

// Both own servers over a support folder, with recording fakes for the
// system tools and the routing.
class OwnServerHarness {
public:
    OwnServerHarness(const SupportFolder& folder, DaemonLog& log, Scheduler& scheduler, OwnServerTimings timings = {});

    OwnServers servers() { return {proxy, wireGuard}; }

    RecordingRunner runner;
    RecordingNat nat;
    SelfServer proxy;
    WgServer wireGuard;
};

// A support folder with the stand-in engine as "xray" and "sing-box", the
// daemon log, a manual clock and both servers.
class OwnServerFixture {
public:
    explicit OwnServerFixture(OwnServerTimings timings = {});

    bool logHas(const std::string& line) const;
    // A file of the run folder.
    std::string runFile(const std::string& name) const;
    // The pid the stand-in engine wrote last, once it wrote one (the file
    // is removed, so the next engine's pid is told apart); 0 when none came.
    pid_t takeEnginePid() const;

    SupportDir dir;
    DaemonLog log;
    ManualScheduler clock;
    OwnServerHarness own;
};

// Holds a loopback port as another program would, for as long as it lives.
class HeldPort {
public:
    HeldPort(int port, PortProtocol protocol);
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    bool held() const { return _held; }

private:
    int _fd = -1;
    bool _held = false;
};

} // namespace orbvane::daemon::test
