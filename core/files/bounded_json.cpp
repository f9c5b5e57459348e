#include "core/files/bounded_json.h"

#include <vector>

namespace orbvane {

std::optional<nlohmann::ordered_json> parseBoundedJson(QByteArrayView bytes, std::size_t maxObjectKeys)
{
    using Json = nlohmann::ordered_json;
    // Keys seen so far in the object open at each depth. An object opens
    // at the depth its keys are told one below; one inside a key that was
    // dropped still opens (and starts its count afresh) but is never told
    // to close, so the counts go by depth rather than by a stack.
    std::vector<std::size_t> keysAt;
    const Json::parser_callback_t keep = [&keysAt, maxObjectKeys](int depth, Json::parse_event_t event, Json&) {
        const auto at = static_cast<std::size_t>(depth);
        switch (event) {
        case Json::parse_event_t::object_start:
            keysAt.resize(at + 1);
            keysAt[at] = 0;
            return true;
        case Json::parse_event_t::key:
            return at >= 1 && at <= keysAt.size() && ++keysAt[at - 1] <= maxObjectKeys;
        default:
            return true;
        }
    };
    Json json = Json::parse(bytes.begin(), bytes.end(), keep, false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

} // namespace orbvane
