/*
 * Finds wanted devices on the local network by asking candidate host and port pairs for their
 * identity. targetsFor builds the candidates from the device's own addresses, and find runs
 * several work coroutines that draw from one shared Sweep until it is done. The injected probe
 * does the asking; probePassport is an HTTP one that reads the identity from a response header.
 */
#include "core/relay/lan_peer_discovery.h"

#include "core/net/http_client.h"

#include <QScopeGuard>
#include <QTimer>

#include <vector>

namespace orbvane {

struct LanPeerDiscovery::Sweep {
    QStringList targets;
    QSet<QString> wanted;
    qsizetype next = 0;
    QMap<QString, QString> found;

    // Only wanted identities enter found, so equal sizes mean that each one has been located and
    // the remaining targets can be skipped.
    bool done() const { return next >= targets.size() || found.size() >= wanted.size(); }
};

LanPeerDiscovery::LanPeerDiscovery(Probe probe, int workers) : _probe(std::move(probe)), _workers(workers) {}

QStringList LanPeerDiscovery::targetsFor(const QStringList& ownAddresses, const QList<int>& ports)
{
    QStringList prefixes;
    QMap<QString, QSet<int>> ownHosts;
    for (const QString& address : ownAddresses) {
        const QStringList parts = address.split('.');
        bool ok = false;
        // ok stays false unless the address has four dotted parts with a numeric last one, so
        // colon-only IPv6 text is skipped.
        const int host = parts.size() == 4 ? parts[3].toInt(&ok) : 0;
        if (!ok)
            continue;
        const QString prefix = parts.mid(0, 3).join('.') + '.';
        if (!prefixes.contains(prefix))
            prefixes.append(prefix);
        ownHosts[prefix].insert(host);
    }
    QStringList targets;
    QSet<int> seenPorts;
    // Ports form the outer loop, so the first port is tried on every prefix before the second, and
    // the cap cuts off the later ports first. One own address ending in 5 with one port gives 253
    // targets.
    for (const int port : ports) {
        if (port < 1 || port > 65535 || seenPorts.contains(port))
            continue;
        seenPorts.insert(port);
        for (const QString& prefix : prefixes)
            for (int host = 1; host <= 254; ++host) {
                if (ownHosts[prefix].contains(host))
                    continue;
                if (targets.size() >= kMaxTargets)
                    return targets;
                targets.append(prefix + QString::number(host) + ':' + QString::number(port));
            }
    }
    return targets;
}

QCoro::Task<QMap<QString, QString>> LanPeerDiscovery::find(QStringList targets, QSet<QString> wanted)
{
    if (targets.isEmpty() || wanted.isEmpty())
        co_return {};
    Sweep sweep{std::move(targets), std::move(wanted), 0, {}};
    std::vector<QCoro::Task<void>> workers;
    for (int i = 0; i < _workers; ++i)
        workers.push_back(work(&sweep));
    // The workers point into sweep, which lives in this coroutine's frame, so each must finish
    // before the result is returned. Probes already under way are therefore awaited even after the
    // last wanted device is found.
    for (auto& worker : workers)
        co_await std::move(worker);
    co_return sweep.found;
}

QCoro::Task<void> LanPeerDiscovery::work(Sweep* sweep)
{
    while (!sweep->done()) {
        // The index moves on before the worker suspends, so workers interleaved on one thread
        // never take the same target.
        const QString target = sweep->targets[sweep->next++];
        std::optional<QString> identity;
        try {
            auto probing = _probe(target);
            identity = co_await std::move(probing);
        } catch (...) {
            // A throwing probe counts as no identity; otherwise the exception would reach find and
            // end the sweep while other workers still use it.
            identity.reset();
        }
        // The first target to answer for an identity is kept; later duplicates are ignored.
        if (identity && !identity->isEmpty() && sweep->wanted.contains(*identity) && !sweep->found.contains(*identity))
            sweep->found.insert(*identity, target);
    }
}

QCoro::Task<std::optional<QString>> LanPeerDiscovery::probePassport(QString target, QString token)
{
    // The client may go as soon as its answer is in: it hands its network
    // manager to the event loop itself.
    HttpClient client;
    auto probing = probePassport(client, std::move(target), std::move(token));
    // Awaiting here keeps the client alive in this frame until the inner probe, which holds a
    // reference to it, has finished.
    co_return co_await std::move(probing);
}

QCoro::Task<std::optional<QString>> LanPeerDiscovery::probePassport(HttpClient& client, QString target, QString token)
{
    HttpClientRequest request{.method = "GET", .url = QUrl("http://" + target + '/')};
    request.headers.set("X-Orbvane-Slot-Addr", (token + QStringLiteral("/__probe__")).toUtf8());
    request.headers.set("connection", "close");
    request.timeout = std::chrono::milliseconds(kProbeTimeoutMs);
    request.redirects = HttpRedirectPolicy::None;
    request.maxBodyBytes = 64 * 1024;
    try {
        auto sending = client.send(std::move(request));
        const HttpClientResponse response = co_await std::move(sending);
        // Only the header decides: a missing or blank one gives no identity, whatever the status
        // or body.
        const QString identity = QString::fromUtf8(response.headers.value("X-Orbvane-Slot")).trimmed();
        if (identity.isEmpty())
            co_return std::nullopt;
        co_return identity;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

} // namespace orbvane
