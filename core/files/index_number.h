#pragma once

#include <QtGlobal>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace orbvane {

// A number of an index file or a wire index as a 64-bit integer, a fraction
// truncated toward zero. None when the value is not a number or lies
// outside the 64-bit range: the parser keeps numbers beyond the unsigned
// range as floats and the ones above the signed range as unsigned, and a
// plain conversion of either would be undefined or wrap around.
std::optional<qint64> indexNumber(const nlohmann::ordered_json& value);

} // namespace orbvane
