#pragma once

#include "core/files/index_entry.h"

#include <QHash>

#include <functional>
#include <vector>

namespace orbvane {

// Entries by path in insertion order; replacing an entry keeps its place.
class IndexEntryMap {
public:
    const IndexEntry* find(const QString& path) const;
    bool contains(const QString& path) const { return _positions.contains(path); }
    void put(IndexEntry entry);
    bool remove(const QString& path);
    // Removes every entry the predicate holds for; answers how many.
    qsizetype removeIf(const std::function<bool(const IndexEntry&)>& predicate);
    void clear();

    qsizetype size() const { return qsizetype(_entries.size()); }
    bool isEmpty() const { return _entries.empty(); }
    std::vector<IndexEntry>::const_iterator begin() const { return _entries.begin(); }
    std::vector<IndexEntry>::const_iterator end() const { return _entries.end(); }

    friend bool operator==(const IndexEntryMap& a, const IndexEntryMap& b) { return a._entries == b._entries; }

private:
    void reindex();

    std::vector<IndexEntry> _entries;
    QHash<QString, qsizetype> _positions;
};

} // namespace orbvane
