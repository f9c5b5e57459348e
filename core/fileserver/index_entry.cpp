/*
 * Converts index entries to and from a JSON array in which the position alone gives a value its
 * meaning, and formats them as text. Reading fails in two ways that callers must tell apart: a
 * wrong outer shape or an empty path gives no entry, while a wrong type in a number or the hash
 * throws.
 */
#include "core/fileserver/index_entry.h"

#include <nlohmann/json.hpp>

namespace orbvane {
namespace {

using json = nlohmann::ordered_json;

// A missing or null element counts as 0, and a fraction is cut off: 12.9 reads as 12.
qint64 numberAt(const json& array, size_t i)
{
    if (i >= array.size() || array[i].is_null())
        return 0;
    if (!array[i].is_number())
        throw IndexFormatError("index entry: element " + std::to_string(i) + " is not a number");
    if (array[i].is_number_float())
        return qint64(array[i].get<double>());
    return array[i].get<qint64>();
}

} // namespace

json IndexEntry::toJson() const
{
    return json::array({path.toStdString(), size, mtimeMs, hash.toStdString(), version.toJson(), deleted ? 1 : 0,
                        deletedAtMs, isDir ? 1 : 0});
}

std::optional<IndexEntry> IndexEntry::fromJson(const json& value)
{
    // Seven elements are enough; without the eighth the entry is not a folder.
    if (!value.is_array() || value.size() < 7 || !value[0].is_string() ||
        value[0].get_ref<const std::string&>().empty())
        return std::nullopt;
    IndexEntry e;
    e.path = QString::fromStdString(value[0].get<std::string>());
    e.size = numberAt(value, 1);
    e.mtimeMs = numberAt(value, 2);
    if (value[3].is_string())
        e.hash = QString::fromStdString(value[3].get<std::string>());
    else if (!value[3].is_null())
        throw IndexFormatError("index entry: the hash is not a text");
    e.version = VersionVector::fromJson(value[4]);
    // numberAt turns 1.5 into 1, so the second test lets only an exact 1 count. A null stops at
    // the first test, before get would throw on it.
    e.deleted = numberAt(value, 5) == 1 && value[5].get<double>() == 1.0;
    e.deletedAtMs = numberAt(value, 6);
    e.isDir = value.size() > 7 && numberAt(value, 7) == 1 && value[7].get<double>() == 1.0;
    return e;
}

QString IndexEntry::toString() const
{
    return QStringLiteral("IndexEntry(%1, size %2, mtime %3, hash %4, %5%6%7)")
        .arg(path)
        .arg(size)
        .arg(mtimeMs)
        .arg(hash.isEmpty() ? QStringLiteral("-") : hash.left(12))
        .arg(version.toString())
        .arg(deleted ? QStringLiteral(", deleted at ") + QString::number(deletedAtMs) : QString())
        .arg(isDir ? QStringLiteral(", folder") : QString());
}

} // namespace orbvane
