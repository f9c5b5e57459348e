#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace orbvane {

// How one version vector relates to another. The order of the values is
// relied upon by the sync's conflict resolution.
enum class VvOrder { equal, older, newer, concurrent };

// Who changed a path and when: device key → counter, in insertion order.
// A missing key counts as 0. Immutable; operations return new vectors.
class VersionVector {
public:
    using Item = std::pair<QString, qint64>;

    VersionVector() = default;
    VersionVector(std::initializer_list<Item> items);

    static const VersionVector& empty();

    qint64 counter(const QString& device) const;
    bool isEmpty() const { return _items.empty(); }
    const std::vector<Item>& items() const { return _items; }

    // The device's counter becomes now, or old + 1 when that is not below
    // now, so one device's counters never go backwards; a counter at the
    // largest value stays there (logged).
    VersionVector bump(const QString& device, qint64 nowMs) const;
    VvOrder compareTo(const VersionVector& other) const;
    // The larger counter of each key; this vector's keys keep their order,
    // new keys follow in the other's order.
    VersionVector merge(const VersionVector& other) const;

    // More devices than this in one vector is no real history: a peer
    // that sends more is refused, so compare and merge stay cheap.
    static constexpr size_t kMaxKeys = 64;
    // Counters are millisecond times; one further ahead of the clock than
    // this could never be passed again by a local edit.
    static constexpr qint64 kMaxCounterLeadMs = 24LL * 60 * 60 * 1000;

    // {device: counter}. Reading skips values that are not numbers; anything
    // but an object reads as the empty vector. None (the entry holding it is
    // unreadable) when a counter is a number outside 0 to LATEST, or when
    // the vector has more than kMaxKeys devices.
    nlohmann::ordered_json toJson() const;
    static std::optional<VersionVector> fromJson(const nlohmann::ordered_json& value,
                                                 qint64 latest = std::numeric_limits<qint64>::max());
    QString toString() const;

    // Same counters for the same keys, whatever the order.
    friend bool operator==(const VersionVector& a, const VersionVector& b);

private:
    std::vector<Item> _items;
};

const char* toString(VvOrder order);

} // namespace orbvane
