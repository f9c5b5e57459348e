#pragma once

#include <string_view>

namespace orbvane::daemon {

// text without ASCII white space (blanks, tabs, line ends) at either end.
std::string_view trimmedText(std::string_view text);

} // namespace orbvane::daemon
