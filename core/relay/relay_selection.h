#pragma once

#include "core/network/fs_relay.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orbvane {

class RandomSource;

// Which relays a slot knows, in which order it tries them, and which one it
// prefers when it picks by latency: the latency band above the fastest,
// narrowed to Russian relays for a device in Russia, then a weighted draw.
class RelaySelection {
public:
    // One relay's health check: its time, or RemoteAccessAgent::kRelayDown.
    struct Ping {
        QString host;
        qint64 elapsedMs = 0;
    };

    // `apiRelay` is the service's default API host with its port, always
    // the first relay known; the draw takes its numbers from `random`.
    RelaySelection(QString apiRelay, RandomSource& random);

    // The build's host that answers the account API and serves as a relay,
    // on port 8443.
    static QString defaultApiRelay();
    const QString& apiRelay() const { return _apiRelay; }

    // The API relay, then the stored hosts (comma-separated) without blanks
    // or repeats, in region order.
    QStringList relayHosts(const QString& storedHosts, const QMap<QString, QString>& regions, bool inRussia) const;
    // For a device in Russia with any "ru" relay: those first, the rest
    // after, each in the given order. Otherwise the list as given.
    static QStringList orderRelayHosts(const QStringList& hosts, const QMap<QString, QString>& regions, bool inRussia);
    // From a locale name such as "ru_RU", "en-RU" or "ru".
    static bool deviceInRussia(const QString& localeName);
    // For the platform's own locale.
    static bool deviceInRussia();

    // The pick among the answered relays, none when none answered.
    std::optional<QString> pickOptimalFrom(std::vector<Ping> results, const QMap<QString, QString>& regions,
                                           const QMap<QString, qint64>& weights, bool inRussia) const;

    // The stored forms of the account's relays: hosts joined with ",", and
    // JSON objects of host to region and host to weight.
    static QString hostsText(const QList<FsRelay>& relays);
    static QString regionsText(const QList<FsRelay>& relays);
    static QString weightsText(const QList<FsRelay>& relays);
    // A missing or malformed stored object reads as empty; weights that are
    // not integers are left out (they count as 1).
    static QMap<QString, QString> parseRegions(const QString& text);
    static QMap<QString, qint64> parseWeights(const QString& text);

    // Relays within this many milliseconds of the fastest share the draw.
    static constexpr qint64 kBandMs = 80;
    static constexpr qint64 kMinWeight = 1;
    static constexpr qint64 kMaxWeight = 1000;

private:
    QString _apiRelay;
    RandomSource& _random;
};

} // namespace orbvane
