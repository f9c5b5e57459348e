/*
 * Merges this device's index with its peers' into one winning entry per path and lists the winners
 * this device still lacks. compute() first gathers entries under their paths through offer(),
 * which also fixes the path order, and only then lets decide() pick each winner; the gathered
 * candidates are dropped afterwards. needFor() and find() read the finished winners. Peer paths
 * must pass isSafeWirePath() to be offered, local ones are taken as they are.
 */
#include "core/files/global_index.h"

#include <algorithm>

namespace orbvane {

namespace {

qint64 actionTime(const IndexEntry& entry)
{
    // With concurrent versions, an edit at 2000 therefore beats a deletion at 1500 and the path
    // lives on.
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
    // QString's operator compares code units, not by locale, so devices set to different languages
    // agree.
    return devA > devB;
}

bool GlobalIndex::aWinsGlobal(const IndexEntry& a, const QString& devA, const IndexEntry& b, const QString& devB)
{
    switch (a.version.compareTo(b.version)) {
    case VvOrder::newer:
        return true;
    case VvOrder::older:
        return false;
    // Equal vectors go by the device key alone; the times are not consulted.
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
    // split() keeps empty parts, so "/a", "a/" and "a//b" each yield an empty component and are
    // refused.
    for (const QString& component : path.split(QLatin1Char('/'))) {
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

void GlobalIndex::offer(const IndexEntry& entry, const QString& device)
{
    auto it = _candidates.find(entry.path);
    if (it == _candidates.end()) {
        it = _candidates.insert(entry.path, {});
        // Only the first offer of a path gets here, so _order holds no duplicates and follows
        // first appearance.
        _order.push_back(entry.path);
    }
    it->push_back(GlobalEntry{entry, device});
}

const GlobalEntry& GlobalIndex::decide(const std::vector<GlobalEntry>& candidates)
{
    // All candidates at once, so the order offers arrive in never matters:
    // whatever another candidate's vector dominates is out; of the rest the
    // later action wins, then the greater device key.
    const GlobalEntry* best = nullptr;
    for (const GlobalEntry& candidate : candidates) {
        // Pairwise picking could go in a circle: let A (time 1) dominate B (time 3), with C (time
        // 2) concurrent to both. Then A beats B, B beats C and C beats A. Removing the dominated B
        // first leaves C as the clear winner.
        const bool dominated = std::any_of(candidates.begin(), candidates.end(), [&](const GlobalEntry& other) {
            return &other != &candidate && other.entry.version.compareTo(candidate.entry.version) == VvOrder::newer;
        });
        if (dominated)
            continue;
        if (!best || laterActionWins(candidate.entry, candidate.device, best->entry, best->device))
            best = &candidate;
    }
    // Dominance is a strict order over a finite set, so someone is left.
    return best ? *best : candidates.front();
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
            // A refused entry is dropped alone; the rest of that peer's index still counts.
            if (isSafeWirePath(entry.path)) {
                global.offer(entry, device);
            }
        }
    }
    // decide() returns a reference into the temporary list from value(); insert() copies the
    // winner before that list dies. The list is never empty, because offer() adds the path and its
    // first candidate together.
    for (const QString& path : global._order)
        global._winners.insert(path, decide(global._candidates.value(path)));
    global._candidates.clear();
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
        // Another device can win with a vector equal to ours; nothing needs adopting then.
        if (!mine || mine->version.compareTo(winner.entry.version) != VvOrder::equal) {
            needs.push_back(GlobalNeed{path, winner});
        }
    }
    return needs;
}

const GlobalEntry* GlobalIndex::find(const QString& path) const
{
    const auto it = _winners.constFind(path);
    // The pointer leads into _winners and lasts no longer than this object.
    return it == _winners.constEnd() ? nullptr : &*it;
}

} // namespace orbvane
