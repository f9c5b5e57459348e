#include "core/files/index_entry.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

using namespace orbvane;
using json = nlohmann::ordered_json;

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();

std::string readBack(const char* text)
{
    const auto entry = IndexEntry::fromJson(json::parse(text));
    return entry ? entry->toJson().dump() : "<skipped>";
}

} // namespace

// Numbers in entries come from other devices and from files on disk: each
// must fit where it goes, or the entry is unreadable like a malformed one.
TEST(IndexEntry, NumbersOutsideTheirRangeMakeTheEntryUnreadable)
{
    const struct {
        const char* what;
        const char* entry;
        const char* read; // the entry written back, or "<skipped>"
    } cases[] = {
        // in range: read, fractions truncated
        {"largest size", R"(["a",9223372036854775807,1,"",{},0,0])", R"(["a",9223372036854775807,1,"",{},0,0,0])"},
        {"fractions", R"(["a",2.9,3.7,"",{"d":4.5},1.0,6.2,1])", R"(["a",2,3,"",{"d":4},1,6,1])"},
        {"time before 1970", R"(["a",0,-1000,"",{},0,-5])", R"(["a",0,-1000,"",{},0,-5,0])"},
        {"largest counter", R"(["a",0,0,"",{"d":9223372036854775807},0,0])",
         R"(["a",0,0,"",{"d":9223372036854775807},0,0,0])"},
        {"counter that is no number is skipped", R"(["a",0,0,"",{"d":"x","e":2},0,0])",
         R"(["a",0,0,"",{"e":2},0,0,0])"},
        // beyond 64 bits (a float to the parser)
        {"size", R"(["a",92233720368547758070,0,"",{},0,0])", "<skipped>"},
        {"mtime", R"(["a",0,92233720368547758070,"",{},0,0])", "<skipped>"},
        {"deletion time", R"(["a",0,0,"",{},1,-92233720368547758070])", "<skipped>"},
        {"counter", R"(["a",0,0,"",{"d":92233720368547758070},0,0])", "<skipped>"},
        {"deleted flag", R"(["a",0,0,"",{},1e300,0])", "<skipped>"},
        {"folder flag", R"(["a",0,0,"",{},0,0,-1e300])", "<skipped>"},
        // unsigned beyond the signed range
        {"size 2^63", R"(["a",9223372036854775808,0,"",{},0,0])", "<skipped>"},
        {"mtime 2^64-1", R"(["a",0,18446744073709551615,"",{},0,0])", "<skipped>"},
        {"counter 2^64-1", R"(["a",0,0,"",{"d":18446744073709551615},0,0])", "<skipped>"},
        {"float just past the range", R"(["a",0,9.3e18,"",{},0,0])", "<skipped>"},
        // negative where a count belongs
        {"negative size", R"(["a",-1,0,"",{},0,0])", "<skipped>"},
        {"negative counter", R"(["a",0,0,"",{"d":-1},0,0])", "<skipped>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readBack(c.entry), c.read) << c.what;

    // A value of another type still makes the whole index unreadable.
    EXPECT_THROW(IndexEntry::fromJson(json::parse(R"(["a","1",0,"",{},0,0])")), IndexFormatError);
    EXPECT_EQ(IndexEntry::fromJson(json::parse(R"(["a",0,0,"",{},0,0])"))->size, 0);
    EXPECT_EQ(IndexEntry::fromJson(json::parse(R"(["a",9223372036854775807,0,"",{},0,0])"))->size, kMax);
}
