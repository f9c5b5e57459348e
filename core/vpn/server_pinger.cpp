/*
 * Times a TCP connect to every given server at once and turns the times into a choice: the fastest
 * server, or a random draw weighted by speed. The picks share measureAll(), which keeps results in
 * the order of the servers, so index i means the same server in both lists. It also reports the
 * times to the hook before the pick is made. The coroutines use this object after they resume, so
 * it must outlive them.
 */
#include "core/vpn/server_pinger.h"

#include "core/util/log_categories.h"
#include "core/vpn/random_source.h"
#include "core/vpn/socket_connect.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#include <numeric>

namespace orbvane {

namespace {

bool isWireGuard(const Server& server)
{
    return std::holds_alternative<WireGuardServer>(server);
}

} // namespace

ServerPinger::ServerPinger() : ServerPinger(Options()) {}

ServerPinger::ServerPinger(Options options) : _options(std::move(options))
{
    if (!_options.measure) {
        // The limit is captured by value rather than through this object, so the function stays
        // valid if the pinger is copied or moved.
        _options.measure = [limit = _options.connectLimit](QString host, int port) {
            return measureTcp(std::move(host), port, limit);
        };
    }
    if (!_options.random)
        _options.random = std::make_shared<SystemRandomSource>();
}

QCoro::Task<std::optional<qint64>> ServerPinger::measureTcp(QString host, int port, std::chrono::milliseconds limit)
{
    QTcpSocket socket;
    QElapsedTimer watch;
    watch.start();
    auto connecting = connectWithin(socket, std::move(host), port, limit);
    const bool connected = co_await std::move(connecting);
    const qint64 elapsed = watch.elapsed();
    // The time is already taken, so closing does not count in it; abort() drops the connection
    // without waiting.
    socket.abort();
    if (!connected)
        co_return std::nullopt;
    co_return elapsed;
}

QCoro::Task<QList<std::optional<qint64>>> ServerPinger::measureAll(ServerList servers)
{
    // Tasks start when made: every connect is under way before the first
    // is awaited.
    std::vector<QCoro::Task<std::optional<qint64>>> running;
    running.reserve(size_t(servers.size()));
    for (const Server& server : servers)
        running.push_back(_options.measure(serverAddress(server), serverPort(server)));
    QList<std::optional<qint64>> times;
    // Awaiting in list order keeps times[i] matched to servers[i], whichever connect finishes
    // first.
    for (auto& task : running)
        times.append(co_await std::move(task));
    reportMeasured(servers, times);
    co_return times;
}

void ServerPinger::reportMeasured(const ServerList& servers, const QList<std::optional<qint64>>& times) const
{
    if (!_onMeasured)
        return;
    QMap<QString, qint64> measured;
    for (qsizetype i = 0; i < servers.size(); ++i) {
        // Failed servers are left out, and assumed WireGuard times never get here, so the hook
        // sees real measurements only.
        if (times[i])
            measured.insert(serverId(servers[i]), *times[i]);
    }
    if (measured.isEmpty())
        return;
    // Reporting is a side task: a standard exception from the hook is logged and the pick goes on.
    try {
        _onMeasured(measured);
    } catch (const std::exception& error) {
        qCDebug(lcVpn) << "ping report failed:" << error.what();
    }
}

QCoro::Task<void> ServerPinger::probeServerPings(ServerList servers)
{
    if (servers.isEmpty())
        co_return;
    auto measuring = measureAll(servers);
    co_await std::move(measuring);
}

QCoro::Task<std::optional<QString>> ServerPinger::pickFastestServerId(ServerList servers)
{
    if (servers.isEmpty())
        co_return std::nullopt;
    auto measuring = measureAll(servers);
    const auto times = co_await std::move(measuring);
    // A ceiling of about twelve days in milliseconds, above any real connect time, so the first
    // measured server replaces it. The strict comparison below keeps the earlier server on a tie.
    qint64 best = qint64(1) << 30;
    std::optional<QString> bestId;
    for (qsizetype i = 0; i < servers.size(); ++i) {
        std::optional<qint64> time = times[i];
        // A real time wins over the assumed one, should the port answer TCP after all.
        if (!time && isWireGuard(servers[i]))
            time = kWireGuardAssumedMs;
        if (time && *time < best) {
            best = *time;
            bestId = serverId(servers[i]);
        }
    }
    co_return bestId ? bestId : serverId(servers.first());
}

QCoro::Task<std::optional<QString>> ServerPinger::pickPingWeightedServerId(ServerList servers,
                                                                           QMap<QString, qint64> weights)
{
    if (servers.isEmpty())
        co_return std::nullopt;
    auto measuring = measureAll(servers);
    const auto times = co_await std::move(measuring);
    ServerList scored;
    QList<qint64> scores;
    for (qsizetype i = 0; i < servers.size(); ++i) {
        std::optional<qint64> time = times[i];
        if (!time && isWireGuard(servers[i]))
            time = kWireGuardAssumedMs;
        if (!time)
            continue;
        const qint64 weight = weights.value(serverId(servers[i]), 1);
        scored.append(servers[i]);
        // With weight 1, 40 ms scores 1000 / 100 = 10; with weight 3, 140 ms scores 3000 / 200 =
        // 15. Integer division would give 0 for weight 1 at 2000 ms, so the floor of 1 keeps slow
        // or zero-weight servers in the draw and the total positive.
        scores.append(std::max<qint64>(1, weight * 1000 / (*time + 60)));
    }
    // Reached only when the list has no WireGuard server, as those get a score even when
    // unmeasured.
    if (scored.isEmpty())
        co_return pickWeightedServerId(servers, weights);
    // Scores are filtered along with their servers so that the drawn index fits both lists.
    if (std::any_of(scored.begin(), scored.end(), isWireGuard)) {
        ServerList wireGuard;
        QList<qint64> wireGuardScores;
        for (qsizetype i = 0; i < scored.size(); ++i) {
            if (isWireGuard(scored[i])) {
                wireGuard.append(scored[i]);
                wireGuardScores.append(scores[i]);
            }
        }
        scored = wireGuard;
        scores = wireGuardScores;
    }
    co_return serverId(scored[drawIndex(scores)]);
}

std::optional<QString> ServerPinger::pickWeightedServerId(const ServerList& servers,
                                                          const QMap<QString, qint64>& weights)
{
    if (servers.isEmpty())
        return std::nullopt;
    QList<qint64> scores;
    for (const Server& server : servers)
        scores.append(weights.value(serverId(server), 1));
    // The random source needs a bound of at least 1, so weights that add up to nothing give the
    // first server without a draw.
    if (std::accumulate(scores.begin(), scores.end(), qint64(0)) < 1)
        return serverId(servers.first());
    return serverId(servers[drawIndex(scores)]);
}

qsizetype ServerPinger::drawIndex(const QList<qint64>& scores)
{
    const qint64 total = std::accumulate(scores.begin(), scores.end(), qint64(0));
    // With scores 10 and 15 the draw is 0 to 24. A draw of 12 leaves 2 after the first score and
    // -13 after the second, so index 1 is chosen.
    qint64 r = qint64(_options.random->below(quint64(total)));
    for (qsizetype i = 0; i < scores.size(); ++i) {
        r -= scores[i];
        if (r < 0)
            return i;
    }
    return scores.size() - 1;
}

} // namespace orbvane
