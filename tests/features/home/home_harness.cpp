/*
 * Drives the home session in tests on virtual time, with real time spent only on waiting for I/O.
 * The constructor builds the container against the local account server and then attaches the fake
 * runner to its messenger. start() hooks the recording lists into a new session. After that a test
 * alternates between changing something and letting it settle: pump() drains queued work, and
 * advance() and pushStatus() are built on it.
 */
#include "tests/features/home/home_harness.h"

#include "tests/support/qt_printers.h"

#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/net/http_client.h"
#include "core/routing/default_server_notifier.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/util/wait_for_task.h"
#include "core/vpn/server_config_parser.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_status_notifier.h"
#include "features/preferences/app_preference_notifiers.h"
#include "features/preferences/auto_connect_on_launch_notifier.h"

#include <QCoreApplication>
#include <QTest>

namespace orbvane::test {

// Counts the call, then takes the front answer but leaves the last one in place: {false, true}
// answers false, true, true and so on.
bool QueuedHomeProbes::next(const QString& name, bool otherwise)
{
    ++calls[name];
    std::deque<bool>& queue = answers[name];
    if (queue.empty())
        return otherwise;
    const bool answer = queue.front();
    if (queue.size() > 1)
        queue.pop_front();
    return answer;
}

QCoro::Task<bool> QueuedHomeProbes::probeInternet()
{
    if (internetHold && !internetHold->isOpen()) {
        // The local copy keeps the gate alive while the coroutine is suspended, even if the test
        // replaces internetHold meanwhile.
        auto held = internetHold;
        co_await held->wait();
    }
    co_return next(QStringLiteral("internet"), true);
}

QCoro::Task<bool> QueuedHomeProbes::probeTunnelAlive()
{
    co_return next(QStringLiteral("tunnel"), true);
}

QCoro::Task<bool> QueuedHomeProbes::probeTelegramViaTunnel()
{
    co_return next(QStringLiteral("telegram"), true);
}

QCoro::Task<bool> QueuedHomeProbes::probeAltCandidateWorks(int /*index*/)
{
    co_return next(QStringLiteral("alt"), false);
}

HomeHarness::HomeHarness()
{
    BillingApiOptions billing;
    billing.accountBase = account.url(QString()).toString();
    billing.relayBase = billing.accountBase;
    app = std::make_unique<AppContainerFixture>(1'000'000, billing);
    app->services().reconcileSlots();
    runner = std::make_unique<FakeRunner>(app->messenger.platformEnd());
}

// The session is ended and the remaining work drained here, while the container, the runner and
// the account server still exist; members are destroyed after this body.
HomeHarness::~HomeHarness()
{
    if (session)
        session->dispose();
    session.reset();
    pump();
}

void HomeHarness::start()
{
    HomeSession::Hooks hooks;
    hooks.showHealNotice = [this](const QString& key) { notices.append(key); };
    hooks.onVpnOperation = [this](const QString& name, const QVariantMap& arguments) {
        operations.append({app->clock().nowMs(), name, arguments});
    };
    session = HomeSession::create(container(), probes, hooks);
    session->firstFrameShown();
    pump();
}

void HomeHarness::pump()
{
    HttpClient& http = app->services().http();
    // Four quiet rounds in a row are needed because a finished reply can start the next request.
    // The cap on rounds ends the loop if something stays busy.
    for (int quiet = 0, rounds = 0; quiet < 4 && rounds < 20000; ++rounds) {
        // processEvents() outside a running event loop leaves deleteLater() objects waiting, so
        // their events are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (http.requestsInFlight() > 0 || app->services().preferences().writesPending()) {
            quiet = 0;
            QTest::qWait(2);
            continue;
        }
        // Writes the store has yet to start finish on worker threads too.
        app->core.flush();
        ++quiet;
    }
}

void HomeHarness::advance(qint64 ms)
{
    pump();
    while (ms > 0) {
        const std::vector<qint64> pending = app->timers.pendingDelays();
        // Goes no further than the next timer, so one armed on the way still fires on time. With
        // timers due in 3000 and 5000, advance(10'000) steps 3000, 2000 and 5000.
        const qint64 step = pending.empty() ? ms : std::min(ms, std::max<qint64>(pending.front(), 0));
        app->timers.advance(step);
        ms -= step;
        pump();
        if (step == 0 && pending.empty())
            break;
    }
}

void HomeHarness::pushStatus(const QString& word)
{
    runner->pushStatus(word);
    for (int waited = 0; waited < 5000; waited += 2) {
        pump();
        const auto state = container().graph().vpnStatus().state();
        if (state && enumNames(*state).at(int(*state)) == word)
            break;
        QTest::qWait(2);
    }
    pump();
}

// Gives times since the harness began: an operation at clock 1'003'000 is reported as 3000.
QList<qint64> HomeHarness::operationTimes(const QString& name) const
{
    QList<qint64> times;
    for (const Operation& operation : operations)
        if (operation.name == name)
            times.append(operation.at - 1'000'000);
    return times;
}

QStringList HomeHarness::autoConnectLines() const
{
    QStringList lines;
    for (const MethodCall& call : runner->callsOf(QStringLiteral("appLog")))
        if (call.arguments.toMap().value(QStringLiteral("tag")) == QLatin1String("AutoConnect"))
            lines.append(call.arguments.toMap().value(QStringLiteral("msg")).toString());
    return lines;
}

void HomeHarness::storeDefaultServer(const QString& id)
{
    const Server server = parseServerConfig(
        QStringLiteral("vless://b831381d-6324-4d53-ad4f-8cda48b30811@vl.example.com:443?encryption=none#NL"));
    // The server is added before it becomes the default, so the default id refers to a stored
    // server.
    waitForTask(container().core().serverList().add(copyServerWith(server, id, QStringLiteral("NL"))));
    setDefault(id);
}

void HomeHarness::setDefault(std::optional<QString> id)
{
    waitForTask(container().graph().defaultServerId().set(std::move(id)));
    pump();
}

void HomeHarness::setAutoConnect(bool on)
{
    if (on)
        waitForTask(container().preferenceNotifiers().autoConnectOnLaunch().enableExclusive());
    else
        waitForTask(container().preferenceNotifiers().autoConnectOnLaunch().set());
}

} // namespace orbvane::test
