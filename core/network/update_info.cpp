/*
 * Parses an update manifest into a release record and writes the record out again. The helpers
 * separate three cases: an absent or null key gives an empty optional, a usable value is
 * converted, and a value of the wrong kind throws FormatError. fromJson then fills the gaps with
 * the members' defaults.
 */
#include "core/network/update_info.h"

#include "core/models/record_fields.h"
#include "core/util/format_error.h"

#include <cmath>
#include <limits>

// The update site is a setting of the build (ORBVANE_UPDATE_HOST in
// core/CMakeLists.txt).
#ifndef ORBVANE_UPDATE_HOST
#error "ORBVANE_UPDATE_HOST is set by the build"
#endif

namespace orbvane {
namespace {

constexpr RecordFields kUpdateInfoFields{
    "UpdateInfo",
    field("versionCode", &UpdateInfo::versionCode),
    field("versionName", &UpdateInfo::versionName),
    field("url", &UpdateInfo::url),
    field("size", &UpdateInfo::size),
    field("sha256", &UpdateInfo::sha256),
    field("beta", &UpdateInfo::beta),
};

// The pointer leads into json itself, so it is valid just as long as that object lives unchanged.
const nlohmann::json* present(const nlohmann::json& json, const char* key)
{
    const auto found = json.find(key);
    return found == json.end() || found->is_null() ? nullptr : &*found;
}

// Accepts whole and fractional JSON numbers: 12.9 gives 12.
std::optional<qint64> number(const nlohmann::json& json, const char* key)
{
    const nlohmann::json* value = present(json, key);
    if (!value)
        return std::nullopt;
    // Comes before the integer branch because is_number_integer() also holds for unsigned values,
    // and 9223372036854775808 would wrap to a negative number there.
    if (value->is_number_unsigned() && value->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        throw FormatError(QStringLiteral("update manifest: \"%1\" is out of range").arg(QLatin1String(key)));
    if (value->is_number_integer())
        return value->get<qint64>();
    if (value->is_number_float()) {
        // Only a number inside the integer range converts; 1e300 or NaN
        // would be undefined behaviour, not a version.
        const double whole = std::trunc(value->get<double>());
        constexpr double kLimit = 9223372036854775808.0; // 2^63
        // The upper bound is exclusive: the largest qint64, 2^63 - 1, has no exact double, and
        // 2^63 itself does not fit. -2^63 is exact and fits.
        if (std::isfinite(whole) && whole >= -kLimit && whole < kLimit)
            return qint64(whole);
        throw FormatError(QStringLiteral("update manifest: \"%1\" is out of range").arg(QLatin1String(key)));
    }
    throw FormatError(QStringLiteral("update manifest: \"%1\" is not a number").arg(QLatin1String(key)));
}

std::optional<QString> text(const nlohmann::json& json, const char* key)
{
    const nlohmann::json* value = present(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw FormatError(QStringLiteral("update manifest: \"%1\" is not a text").arg(QLatin1String(key)));
    return QString::fromStdString(value->get<std::string>());
}

} // namespace

// A "beta" key in the manifest is not read; asBeta() sets that mark.
UpdateInfo UpdateInfo::fromJson(const nlohmann::json& json)
{
    // Without this check an array would find no keys and pass as a release made of defaults.
    if (!json.is_object())
        throw FormatError("update manifest: not a JSON object");
    UpdateInfo info;
    // Falls back to the member's initial value, here 0; url falls back to the default download
    // address.
    info.versionCode = number(json, "versionCode").value_or(info.versionCode);
    info.versionName = text(json, "versionName").value_or(info.versionName);
    info.url = text(json, "url").value_or(info.url);
    info.size = number(json, "size").value_or(info.size);
    // Left optional, so a manifest without a checksum differs from one with an empty text.
    info.sha256 = text(json, "sha256");
    return info;
}

nlohmann::ordered_json UpdateInfo::toJson() const
{
    return recordToJson(kUpdateInfoFields, *this);
}

QString UpdateInfo::toString() const
{
    return recordToText(kUpdateInfoFields, *this);
}

UpdateInfo UpdateInfo::asBeta() const
{
    UpdateInfo copy = *this;
    copy.beta = true;
    return copy;
}

QString UpdateInfo::defaultDownloadUrl()
{
    // Adjacent literals are joined at compile time, so the macro must expand to a quoted string.
    return QStringLiteral("https://" ORBVANE_UPDATE_HOST "/halvoraconnect.apk");
}

} // namespace orbvane
