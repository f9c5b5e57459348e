/*
 * Checks which header names are treated as belonging to a single connection, whatever their case.
 */
#include "core/http/hop_by_hop.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

TEST(HopByHop, NamesTheFieldsOfOneConnectionInAnyCase)
{
    for (const char* name : {"Connection", "keep-alive", "Proxy-Connection", "TE", "transfer-encoding", "UPGRADE"})
        EXPECT_TRUE(isHopByHop(name)) << name;
    // TEA and Upgrade-Insecure-Requests begin with listed names, so matching by prefix would fail
    // here.
    for (const char* name :
         {"Host", "Content-Length", "Authorization", "Trailer-X", "TEA", "", "Upgrade-Insecure-Requests"})
        EXPECT_FALSE(isHopByHop(name)) << name;
}

} // namespace
} // namespace orbvane
