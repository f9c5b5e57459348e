#pragma once

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orbvane {

class HttpClient;

// Finds the account's other devices on this device's /24 networks when no
// other way to them is known: asks every neighbour address on the known
// ports who it is, a few at a time, until every wanted device has answered.
class LanPeerDiscovery {
public:
    // The identity ("<token>/<device key>") of the server at "ip:port", or
    // none. Must not throw.
    using Probe = std::function<QCoro::Task<std::optional<QString>>(QString target)>;

    explicit LanPeerDiscovery(Probe probe, int workers = kWorkers);

    // For each port (1..65535, repeats skipped), each /24 of the own
    // addresses in first-seen order, each host 1..254 that is not one of our
    // own: "a.b.c.h:port". At most kMaxTargets.
    static QStringList targetsFor(const QStringList& ownAddresses, const QList<int>& ports);

    // Identity to target of each wanted identity that answered.
    QCoro::Task<QMap<QString, QString>> find(QStringList targets, QSet<QString> wanted);

    // The identity check: a GET without credentials under the foreign slot
    // address "<token>/__probe__", which any of our servers answers with a
    // 404 carrying its own identity in "X-Orbvane-Slot". None on any error.
    static QCoro::Task<std::optional<QString>> probePassport(QString target, QString token);
    // The same probe sent through CLIENT, which outlives the call.
    static QCoro::Task<std::optional<QString>> probePassport(HttpClient& client, QString target, QString token);

    static constexpr int kWorkers = 24;
    static constexpr int kMaxTargets = 900;
    static constexpr int kProbeTimeoutMs = 600;

private:
    struct Sweep;
    QCoro::Task<void> work(Sweep* sweep);

    Probe _probe;
    int _workers;
};

} // namespace orbvane
