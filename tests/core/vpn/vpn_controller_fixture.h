#pragma once

#include "channel/in_process_messenger.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/storage/memory_keychain.h"
#include "core/util/clock.h"
#include "core/vpn/random_source.h"
#include "core/vpn/vpn_controller.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_runner.h"
#include "tests/support/temp_dir.h"

#include <QMap>

namespace orbvane::test {

// Draws scripted numbers in turn (the last repeats) and records the bounds
// asked for.
class ScriptedRandom : public RandomSource {
public:
    QList<quint64> draws{0};
    QList<quint64> bounds;
    quint64 below(quint64 bound) override
    {
        bounds.append(bound);
        const quint64 next = draws.size() > 1 ? draws.takeFirst() : draws.first();
        return next % bound;
    }
};

// The app's VPN controller, in the core graph over real services, with the
// runner played by a script, the account server by a local fake (no
// servers list unless a test routes one), scripted connect times by
// host:port (none measured unless listed) and scripted draws.
class VpnControllerFixture {
public:
    explicit VpnControllerFixture(VpnControllerOptions options = {});
    ~VpnControllerFixture();

    QMap<QString, qint64> pingMs; // "host:port" -> ms; absent: unreachable
    std::chrono::milliseconds pingDelay{0};
    int pingCalls = 0;
    std::shared_ptr<ScriptedRandom> random = std::make_shared<ScriptedRandom>();

    FakeHttpServer account;
    TempDir dir;
    std::unique_ptr<CoreServices> core;
    InProcessMessenger messenger;
    std::unique_ptr<FakeRunner> runner;
    // The app's core graph over these services; the controller is its.
    std::unique_ptr<CoreGraph> graph;
    VpnController* controller = nullptr;

    // A VLESS server at address:443.
    static Server vless(const QString& id, const QString& address);
    static Server trojan(const QString& id, const QString& address);
    static Server wireGuard(const QString& id, const QString& address);

    void addServers(const ServerList& servers);
    void setDefault(const QString& id);
    // Answers GET /app/servers with these entries.
    void routeAccountServers(const nlohmann::ordered_json& entries);
    // The runner reports this status word; waits until it is published.
    void reportStatus(const QString& word);
    QList<MethodCall> starts() const { return runner->callsOf(QStringLiteral("startVpn")); }
};

} // namespace orbvane::test
