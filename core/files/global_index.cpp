#include "core/files/global_index.h"

namespace orbvane {

namespace {

qint64 actionTime(const IndexEntry& entry)
{
    return entry.deleted ? entry.deletedAtMs : entry.mtimeMs;
}

} // namespace

bool GlobalIndex::laterActionWins(const IndexEntry& a, const QString& devA, const IndexEntry& b, const QString& devB)
{
    const qint64 timeA = actionTime(a);
    const qint64 timeB = actionTime(b);
    if (timeA != timeB) {
        return timeA > timeB;
    }
    return devA > devB;
}

bool GlobalIndex::aWinsGlobal(const IndexEntry& a, const QString& devA, const IndexEntry& b, const QString& devB)
{
    switch (a.version.compareTo(b.version)) {
    case VvOrder::newer:
        return true;
    case VvOrder::older:
        return false;
    case VvOrder::equal:
        return devA > devB;
    case VvOrder::concurrent:
        return laterActionWins(a, devA, b, devB);
    }
    return false;
}

bool GlobalIndex::isSafeWirePath(const QString& path)
{
    if (path.isEmpty() || path.contains(QLatin1Char('\\')) || path.contains(QChar(0))) {
        return false;
    }
    for (const QString& component : path.split(QLatin1Char('/'))) {
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

void GlobalIndex::offer(const IndexEntry& entry, const QString& device)
{
    auto it = _winners.find(entry.path);
    if (it == _winners.end()) {
        _winners.insert(entry.path, GlobalEntry{entry, device});
        _order.push_back(entry.path);
        return;
    }
    if (aWinsGlobal(entry, device, it->entry, it->device)) {
        *it = GlobalEntry{entry, device};
    }
}

GlobalIndex GlobalIndex::compute(const QString& localDevice, const IndexEntryMap& local,
                                 const std::vector<PeerEntries>& peers)
{
    GlobalIndex global;
    for (const IndexEntry& entry : local) {
        global.offer(entry, localDevice);
    }
    for (const auto& [device, entries] : peers) {
        for (const IndexEntry& entry : *entries) {
            if (isSafeWirePath(entry.path)) {
                global.offer(entry, device);
            }
        }
    }
    return global;
}

std::vector<GlobalNeed> GlobalIndex::needFor(const IndexEntryMap& local, const QString& localDevice) const
{
    std::vector<GlobalNeed> needs;
    for (const QString& path : _order) {
        const GlobalEntry& winner = _winners[path];
        if (winner.device == localDevice) {
            continue;
        }
        const IndexEntry* mine = local.find(path);
        if (!mine || mine->version.compareTo(winner.entry.version) != VvOrder::equal) {
            needs.push_back(GlobalNeed{path, winner});
        }
    }
    return needs;
}

const GlobalEntry* GlobalIndex::find(const QString& path) const
{
    const auto it = _winners.constFind(path);
    return it == _winners.constEnd() ? nullptr : &*it;
}

} // namespace orbvane
