#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbvane::daemon {

// Reads one key of the app's preference file: the entries of the array of
// texts that the top-level object holds under key (the last one when the
// key repeats). Nothing when the text is no valid JSON object, nests deeper
// than kMaxProbeFileDepth, or the key's value is not an array of texts.
// Everything but that one array is only walked through, never kept, so the
// memory it takes is that of the array, whatever the rest of the file holds.
std::optional<std::vector<std::string>> readProbeList(std::string_view json, const std::string& key);

// Far beyond what the app's own preference file nests.
inline constexpr std::size_t kMaxProbeFileDepth = 32;

} // namespace orbvane::daemon
