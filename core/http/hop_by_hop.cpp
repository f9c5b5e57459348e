/*
 * Matches a header name against a fixed list by linear scan, ignoring case.
 */
#include "core/http/hop_by_hop.h"

#include <array>

namespace orbvane {

bool isHopByHop(const QByteArray& name)
{
    static constexpr std::array<const char*, 6> kNames = {"connection", "keep-alive",        "proxy-connection",
                                                          "te",         "transfer-encoding", "upgrade"};
    for (const char* hop : kNames) {
        // The whole name must match: "TE" does, "TE " with a trailing space does not.
        if (name.compare(hop, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace orbvane
