/*
 * Keeps one counter per device and derives from them whether one version follows another or both
 * changed apart. The pairs lie in a plain vector whose keys must be unique, which comparison,
 * merging and equality rely on. Changing operations work on a copy and return it, so a vector can
 * be shared freely once built.
 */
#include "core/files/version_vector.h"

#include "core/files/index_number.h"
#include "core/util/log_categories.h"

#include <QHash>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <limits>

namespace orbvane {

VersionVector::VersionVector(std::initializer_list<Item> items)
{
    // For a repeated key the last value wins but the first position stays: a:1, b:2, a:3 becomes
    // a:3, b:2.
    for (const Item& item : items) {
        auto it = std::find_if(_items.begin(), _items.end(), [&](const Item& i) { return i.first == item.first; });
        if (it != _items.end())
            it->second = item.second;
        else
            _items.push_back(item);
    }
}

const VersionVector& VersionVector::empty()
{
    static const VersionVector kEmpty;
    return kEmpty;
}

qint64 VersionVector::counter(const QString& device) const
{
    for (const Item& item : _items) {
        if (item.first == device)
            return item.second;
    }
    return 0;
}

VersionVector VersionVector::bump(const QString& device, qint64 nowMs) const
{
    VersionVector out = *this;
    const qint64 old = counter(device);
    qint64 value = old;
    if (old == std::numeric_limits<qint64>::max()) {
        // Wrapping would make every later change of this device look older
        // than its past ones; staying put keeps it at least as new as all of
        // them. Only a counter from a peer or a damaged index gets here.
        qCWarning(lcFileServer, "version vector: the counter of \"%s\" is at its largest value and stays there",
                  qPrintable(device));
    } else {
        // With old 1000, a clock at 5000 gives 5000, while a clock set back to 900 gives 1001. The
        // branch above keeps old + 1 from overflowing.
        value = old + 1 < nowMs ? nowMs : old + 1;
    }
    for (Item& item : out._items) {
        if (item.first == device) {
            item.second = value;
            return out;
        }
    }
    out._items.emplace_back(device, value);
    return out;
}

namespace {

// Counters of B by key, looked up in constant time once B is longer than a
// few keys (a scan is quicker below that).
class CounterLookup {
public:
    // Only a reference to the items is kept, so they must outlive the lookup and not change
    // meanwhile.
    explicit CounterLookup(const std::vector<VersionVector::Item>& items) : _items(items)
    {
        if (items.size() > kScanLimit) {
            _byKey.reserve(qsizetype(items.size()));
            for (const auto& [key, counter] : items)
                _byKey.insert(key, counter);
        }
    }
    std::optional<qint64> find(const QString& key) const
    {
        // Must be the same test as in the constructor: at or below the limit the hash was never
        // filled and would find nothing.
        if (_items.size() > kScanLimit) {
            const auto it = _byKey.constFind(key);
            return it == _byKey.constEnd() ? std::nullopt : std::optional<qint64>(*it);
        }
        for (const auto& [itemKey, counter] : _items) {
            if (itemKey == key)
                return counter;
        }
        return std::nullopt;
    }

private:
    static constexpr size_t kScanLimit = 8;
    const std::vector<VersionVector::Item>& _items;
    QHash<QString, qint64> _byKey;
};

} // namespace

// Notes separately whether either side is ahead on some key. For {a:2, b:1} against {a:1, c:3}, a
// and b put this vector ahead and c puts the other ahead, so the two are concurrent.
VvOrder VersionVector::compareTo(const VersionVector& other) const
{
    bool thisLarger = false;
    bool otherLarger = false;
    const CounterLookup theirs(other._items);
    size_t shared = 0;
    for (const Item& item : _items) {
        const std::optional<qint64> found = theirs.find(item.first);
        // Counts the keys both vectors hold. Once it equals the other's size, the other has no
        // keys of its own and the second scan can be skipped.
        shared += found ? 1 : 0;
        const qint64 counter = found.value_or(0);
        thisLarger |= item.second > counter;
        otherLarger |= counter > item.second;
    }
    // Keys only the other vector holds count against a 0 here.
    if (shared < other._items.size()) {
        const CounterLookup ours(_items);
        for (const Item& item : other._items) {
            // A key held only there with counter 0 changes nothing, as a missing key means the
            // same.
            if (!ours.find(item.first))
                otherLarger |= item.second > 0;
        }
    }
    if (thisLarger && otherLarger)
        return VvOrder::concurrent;
    if (thisLarger)
        return VvOrder::newer;
    if (otherLarger)
        return VvOrder::older;
    return VvOrder::equal;
}

// Merging {a:1, b:5} with {b:3, c:2} gives {a:1, b:5, c:2}.
VersionVector VersionVector::merge(const VersionVector& other) const
{
    VersionVector out = *this;
    // Indexes only this vector's own keys; appended ones need no entry because the other vector
    // holds each key once.
    QHash<QString, size_t> position;
    position.reserve(qsizetype(_items.size()));
    for (size_t i = 0; i < _items.size(); ++i)
        position.insert(_items[i].first, i);
    for (const Item& item : other._items) {
        const auto it = position.constFind(item.first);
        if (it == position.constEnd()) {
            // A zero says no more than a missing key, so it is not added.
            if (item.second > 0)
                out._items.push_back(item);
        } else if (item.second > out._items[*it].second) {
            out._items[*it].second = item.second;
        }
    }
    return out;
}

nlohmann::ordered_json VersionVector::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const Item& item : _items)
        out[item.first.toStdString()] = item.second;
    return out;
}

std::optional<VersionVector> VersionVector::fromJson(const nlohmann::ordered_json& value, qint64 latest)
{
    VersionVector out;
    if (!value.is_object())
        return out;
    if (value.size() > kMaxKeys)
        return std::nullopt;
    for (const auto& [key, counter] : value.items()) {
        if (!counter.is_number())
            continue;
        const auto number = indexNumber(counter);
        // One bad counter rejects the whole vector: dropping just that key would make it count as
        // 0 and the version look older than it is.
        if (!number || *number < 0 || *number > latest)
            return std::nullopt;
        out._items.emplace_back(QString::fromStdString(key), *number);
    }
    return out;
}

QString VersionVector::toString() const
{
    QStringList parts;
    for (const Item& item : _items)
        parts.append(item.first + QLatin1String(": ") + QString::number(item.second));
    return QLatin1Char('{') + parts.join(QLatin1String(", ")) + QLatin1Char('}');
}

// Stricter than compareTo, which treats a missing key as 0: {a:0} and the empty vector compare as
// equal there but differ here.
bool operator==(const VersionVector& a, const VersionVector& b)
{
    // With equal sizes and unique keys, finding each key of a in b is enough; b need not be
    // scanned in turn.
    if (a._items.size() != b._items.size())
        return false;
    for (const auto& item : a._items) {
        auto it = std::find_if(b._items.begin(), b._items.end(), [&](const auto& i) { return i.first == item.first; });
        if (it == b._items.end() || it->second != item.second)
            return false;
    }
    return true;
}

const char* toString(VvOrder order)
{
    switch (order) {
    case VvOrder::equal:
        return "equal";
    case VvOrder::older:
        return "older";
    case VvOrder::newer:
        return "newer";
    case VvOrder::concurrent:
        return "concurrent";
    }
    return "?";
}

} // namespace orbvane
