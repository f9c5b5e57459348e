#pragma once

#include "core/files/version_vector.h"
#include "core/util/app_error.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <limits>
#include <optional>

namespace orbvane {

// An index file or wire index holding a value of the wrong type where an
// entry needs a number or a text: the whole index is unreadable.
class IndexFormatError : public AppError {
public:
    using AppError::AppError;
};

// One path of a shared folder: a file, a folder or a tombstone. Copy-with is
// copy, then assign.
struct IndexEntry {
    QString path;
    qint64 size = 0;
    qint64 mtimeMs = 0;
    QString hash;
    VersionVector version;
    bool deleted = false;
    qint64 deletedAtMs = 0;
    bool isDir = false;

    // The eight-element array of index files and wire indexes:
    // [path, size, mtimeMs, hash, version, deleted 1|0, deletedAtMs, isDir 1|0].
    nlohmann::ordered_json toJson() const;
    // None for an element that is not an array of at least seven elements
    // with a non-empty text path, or that holds a number outside the 64-bit
    // range, a negative size, a negative counter, a counter beyond
    // LATEST_COUNTER or a vector too long (the caller skips it).
    // Throws IndexFormatError for a wrong type at positions 1 to 7.
    static std::optional<IndexEntry> fromJson(const nlohmann::ordered_json& value,
                                              qint64 latestCounter = std::numeric_limits<qint64>::max());
    QString toString() const;

    friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

} // namespace orbvane
