#pragma once

#include "core/util/async_gate.h"
#include "features/home/home_probes.h"
#include "features/home/home_session.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_runner.h"
#include "tests/support/screens/app_container_fixture.h"

#include <QList>
#include <QMap>
#include <QString>

#include <deque>
#include <memory>

namespace orbvane::test {

// Probe answers from queues (the last one repeats; an empty queue answers
// true, false for the alternatives). A held internet check waits until
// released, so a run can be made to outlast the 5 s tick.
class QueuedHomeProbes : public HomeProbes {
public:
    QMap<QString, std::deque<bool>> answers;
    QMap<QString, int> calls;
    QList<ServerList> pings;
    std::shared_ptr<AsyncGate> internetHold;

    QCoro::Task<bool> probeInternet() override;
    QCoro::Task<bool> probeTunnelAlive() override;
    QCoro::Task<bool> probeTelegramViaTunnel() override;
    QCoro::Task<bool> probeAltCandidateWorks(int index) override;
    void startServerPings(ServerList servers) override { pings.append(std::move(servers)); }

private:
    bool next(const QString& name, bool otherwise);
};

// The app's container on a manual clock, its runner played by a FakeRunner
// and its account server by a FakeHttpServer, with a home session over
// scripted probes. Records the session's VPN operations and notices with
// the virtual time.
class HomeHarness {
public:
    HomeHarness();
    ~HomeHarness();

    FakeHttpServer account;
    std::unique_ptr<AppContainerFixture> app;
    std::unique_ptr<FakeRunner> runner;
    QueuedHomeProbes probes;
    std::shared_ptr<HomeSession> session;
    struct Operation {
        qint64 at;
        QString name;
        QVariantMap arguments;
    };
    QList<Operation> operations;
    QStringList notices;

    AppContainer& container() { return app->container(); }
    // Creates the session and runs its first frame.
    void start();
    // Runs queued work until nothing waits on the network and a few rounds
    // find nothing to do.
    void pump();
    // Moves the manual clock by MS, stopping at each timer to pump.
    void advance(qint64 ms);
    // The runner's status event, delivered.
    void pushStatus(const QString& word);
    QList<qint64> operationTimes(const QString& name) const;
    QStringList autoConnectLines() const;
    // A vless server stored and made the default.
    void storeDefaultServer(const QString& id = QStringLiteral("nl"));
    void setDefault(std::optional<QString> id);
    void setAutoConnect(bool on);
};

} // namespace orbvane::test
