#include "core/files/index_entry.h"

#include "core/files/index_number.h"

#include <nlohmann/json.hpp>

namespace orbvane {
namespace {

using json = nlohmann::ordered_json;

// Element i as a 64-bit integer; absent and null read as 0. Throws
// IndexFormatError for a value that is not a number; none for a number
// outside the 64-bit range.
std::optional<qint64> numberAt(const json& array, size_t i)
{
    if (i >= array.size() || array[i].is_null())
        return 0;
    if (!array[i].is_number())
        throw IndexFormatError("index entry: element " + std::to_string(i) + " is not a number");
    return indexNumber(array[i]);
}

} // namespace

json IndexEntry::toJson() const
{
    return json::array({path.toStdString(), size, mtimeMs, hash.toStdString(), version.toJson(), deleted ? 1 : 0,
                        deletedAtMs, isDir ? 1 : 0});
}

std::optional<IndexEntry> IndexEntry::fromJson(const json& value, qint64 latestCounter)
{
    if (!value.is_array() || value.size() < 7 || !value[0].is_string() ||
        value[0].get_ref<const std::string&>().empty())
        return std::nullopt;
    const auto size = numberAt(value, 1);
    const auto mtimeMs = numberAt(value, 2);
    if (!value[3].is_string() && !value[3].is_null())
        throw IndexFormatError("index entry: the hash is not a text");
    const auto version = VersionVector::fromJson(value[4], latestCounter);
    const auto deleted = numberAt(value, 5);
    const auto deletedAtMs = numberAt(value, 6);
    const auto isDir = numberAt(value, 7);
    // A number that does not fit where it goes (beyond 64 bits, or a
    // negative size) makes the entry unreadable, like a malformed one.
    if (!size || *size < 0 || !mtimeMs || !version || !deleted || !deletedAtMs || !isDir)
        return std::nullopt;
    IndexEntry e;
    e.path = QString::fromStdString(value[0].get<std::string>());
    e.size = *size;
    e.mtimeMs = *mtimeMs;
    if (value[3].is_string())
        e.hash = QString::fromStdString(value[3].get<std::string>());
    e.version = *version;
    e.deleted = *deleted == 1 && value[5].get<double>() == 1.0;
    e.deletedAtMs = *deletedAtMs;
    e.isDir = value.size() > 7 && *isDir == 1 && value[7].get<double>() == 1.0;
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
