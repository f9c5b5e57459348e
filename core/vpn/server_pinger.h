#pragma once

#include "core/models/server.h"

#include <QCoroTask>
#include <QMap>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orbvane {

class RandomSource;

// TCP "pings" of servers and the picks built on them. A measurement opens
// one connection to the server's address and port and closes it at once;
// all servers of one pick are measured at the same time.
class ServerPinger {
public:
    // Milliseconds to connect, none when it failed.
    using Measure = std::function<QCoro::Task<std::optional<qint64>>(QString host, int port)>;
    // Gets every measured server id with its time (the home screen forwards
    // them to the account server).
    using PingsHook = std::function<void(QMap<QString, qint64>)>;

    struct Options {
        std::chrono::milliseconds connectLimit{3000};
        // Empty: a real TCP connect within connectLimit.
        Measure measure;
        // Empty: a generator seeded from the system.
        std::shared_ptr<RandomSource> random;
    };

    // An unmeasured WireGuard server counts this long: its port is UDP.
    static constexpr qint64 kWireGuardAssumedMs = 40;

    ServerPinger();
    explicit ServerPinger(Options options);

    // Connect time to host:port within the limit; none on any failure.
    static QCoro::Task<std::optional<qint64>> measureTcp(QString host, int port, std::chrono::milliseconds limit);

    // Measures and reports; nothing else.
    QCoro::Task<void> probeServerPings(ServerList servers);
    // The lowest connect time (first on a tie); the first server when none
    // could be measured; none for an empty list.
    QCoro::Task<std::optional<QString>> pickFastestServerId(ServerList servers);
    // A draw weighted by weight × 1000 / (time + 60); only WireGuard servers
    // take part when one of them scored; by weight alone when nothing
    // could be measured. Weights absent from the map count 1.
    QCoro::Task<std::optional<QString>> pickPingWeightedServerId(ServerList servers, QMap<QString, qint64> weights);
    // A draw by weight alone.
    std::optional<QString> pickWeightedServerId(const ServerList& servers, const QMap<QString, qint64>& weights);

    // Null until the home screen sets it.
    void setOnServerPingsMeasured(PingsHook hook) { _onMeasured = std::move(hook); }

private:
    QCoro::Task<QList<std::optional<qint64>>> measureAll(ServerList servers);
    void reportMeasured(const ServerList& servers, const QList<std::optional<qint64>>& times) const;
    // Walks the scores with a draw in [0, total); the last one when the
    // walk ends.
    qsizetype drawIndex(const QList<qint64>& scores);

    Options _options;
    PingsHook _onMeasured;
};

} // namespace orbvane
