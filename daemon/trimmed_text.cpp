/*
 * Cuts white space from both ends and returns a view into the caller's text, which must outlive
 * it.
 */
#include "daemon/trimmed_text.h"

namespace orbvane::daemon {

std::string_view trimmedText(std::string_view text)
{
    constexpr std::string_view kBlank = " \t\r\n\v\f";
    const std::size_t from = text.find_first_not_of(kBlank);
    if (from == std::string_view::npos)
        return {};
    return text.substr(from, text.find_last_not_of(kBlank) - from + 1);
}

} // namespace orbvane::daemon
