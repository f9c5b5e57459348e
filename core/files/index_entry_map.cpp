/*
 * Keeps entries in a vector in insertion order, with a hash from path to vector position for quick
 * lookup. Both must change together: put() touches a single position, while a removal shifts later
 * entries and so rebuilds the whole hash.
 */
#include "core/files/index_entry_map.h"

#include <algorithm>

namespace orbvane {

const IndexEntry* IndexEntryMap::find(const QString& path) const
{
    const auto it = _positions.constFind(path);
    // The pointer leads into the vector, so a later put() or removal can invalidate it.
    return it == _positions.cend() ? nullptr : &_entries[size_t(*it)];
}

void IndexEntryMap::put(IndexEntry entry)
{
    const auto it = _positions.constFind(entry.path);
    if (it != _positions.cend()) {
        // The path is the same, so its stored position stays right.
        _entries[size_t(*it)] = std::move(entry);
        return;
    }
    // The size before the append is the new entry's position.
    _positions.insert(entry.path, qsizetype(_entries.size()));
    _entries.push_back(std::move(entry));
}

bool IndexEntryMap::remove(const QString& path)
{
    return removeIf([&](const IndexEntry& e) { return e.path == path; }) > 0;
}

qsizetype IndexEntryMap::removeIf(const std::function<bool(const IndexEntry&)>& predicate)
{
    const auto firstRemoved = std::remove_if(_entries.begin(), _entries.end(), predicate);
    const qsizetype removed = qsizetype(_entries.end() - firstRemoved);
    if (removed == 0)
        return 0;
    _entries.erase(firstRemoved, _entries.end());
    reindex();
    return removed;
}

void IndexEntryMap::clear()
{
    _entries.clear();
    _positions.clear();
}

void IndexEntryMap::reindex()
{
    _positions.clear();
    _positions.reserve(qsizetype(_entries.size()));
    for (size_t i = 0; i < _entries.size(); ++i)
        _positions.insert(_entries[i].path, qsizetype(i));
}

} // namespace orbvane
