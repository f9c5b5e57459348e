/*
 * Converts a JSON number to a signed 64-bit integer, checking the range separately for each way
 * the parser stores numbers.
 */
#include "core/files/index_number.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>

namespace orbvane {

std::optional<qint64> indexNumber(const nlohmann::ordered_json& value)
{
    // This test comes first because is_number_integer() also holds for unsigned values, and 2^63
    // would then wrap to a negative number.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(number);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        // 2^63 is exact as a double; NaN fails both comparisons.
        constexpr double kLimit = 9223372036854775808.0;
        const double number = value.get<double>();
        if (!(number >= -kLimit && number < kLimit))
            return std::nullopt;
        return qint64(number);
    }
    return std::nullopt;
}

} // namespace orbvane
