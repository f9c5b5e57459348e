#pragma once

#include "core/files/index_entry.h"
#include "core/files/index_entry_map.h"

#include <QHash>
#include <QString>

#include <utility>
#include <vector>

namespace orbvane {

// The winning entry of a path across all devices, and who holds it.
struct GlobalEntry {
    IndexEntry entry;
    QString device;
    friend bool operator==(const GlobalEntry&, const GlobalEntry&) = default;
};

// A path whose winner this device should adopt.
struct GlobalNeed {
    QString path;
    GlobalEntry winner;
    friend bool operator==(const GlobalNeed&, const GlobalNeed&) = default;
};

// One winner per path over this device's index and every peer's: an entry
// whose version vector another's dominates is out; of the rest the later
// action (edit or deletion) wins, then the greater device key. All entries
// of a path are weighed together, so every device that sees the same
// indexes picks the same winner, in whatever order they arrive.
class GlobalIndex {
public:
    using PeerEntries = std::pair<QString, const IndexEntryMap*>;

    static GlobalIndex compute(const QString& localDevice, const IndexEntryMap& local,
                               const std::vector<PeerEntries>& peers);
    std::vector<GlobalNeed> needFor(const IndexEntryMap& local, const QString& localDevice) const;

    // Whether entry a of device devA replaces entry b of device devB.
    static bool aWinsGlobal(const IndexEntry& a, const QString& devA, const IndexEntry& b, const QString& devB);
    static bool laterActionWins(const IndexEntry& a, const QString& devA, const IndexEntry& b, const QString& devB);
    // A path a peer may name: relative, "/"-separated, with no empty, "." or
    // ".." component, no backslash and no NUL. Anything else could reach
    // outside the shared root.
    static bool isSafeWirePath(const QString& path);

    const GlobalEntry* find(const QString& path) const;
    const std::vector<QString>& paths() const { return _order; }

private:
    void offer(const IndexEntry& entry, const QString& device);
    static const GlobalEntry& decide(const std::vector<GlobalEntry>& candidates);

    // Every device's entry of a path, until compute() decides.
    QHash<QString, std::vector<GlobalEntry>> _candidates;
    QHash<QString, GlobalEntry> _winners;
    std::vector<QString> _order;
};

} // namespace orbvane
