/*
 * Checks how a mock location is read from stored text, compared by place and written out. decode
 * answers unreadable text with an empty optional, and sameSpot looks at the coordinates, not at
 * the name.
 */
#include "core/models/mock_location.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace orbvane;

TEST(MockLocation, DecodeNeedsNumericCoordinates)
{
    // lat and lng must be JSON numbers, whole ones included; a text such as "1" is not converted.
    // A missing name is no error and becomes empty.
    const struct {
        const char* name;
        std::optional<QString> text;
        std::optional<MockLocation> expected;
    } cases[] = {
        {"absent", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt},
        {"not JSON", "{", std::nullopt},
        {"not an object", "[1,2]", std::nullopt},
        {"no lat", R"({"name":"a","lng":1})", std::nullopt},
        {"lat as text", R"({"name":"a","lat":"1","lng":1})", std::nullopt},
        {"integers are degrees", R"({"name":"a","lat":55,"lng":-37})",
         MockLocation{.name = "a", .lat = 55, .lng = -37}},
        {"no name", R"({"lat":1.5,"lng":2.5})", MockLocation{.name = "", .lat = 1.5, .lng = 2.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MockLocation::decode(c.text), c.expected);
    }
    const MockLocation spot{.name = "Дом", .lat = 55.755826, .lng = 37.6173};
    EXPECT_EQ(MockLocation::decode(spot.encode()), spot);
}

TEST(MockLocation, SameSpotWithinAMillionthOfADegree)
{
    const MockLocation a{.name = "a", .lat = 10.0, .lng = 20.0};
    // A difference of 0.0000005 degrees is within the tolerance, 0.000002 is not, and one axis is
    // enough to tell two spots apart.
    EXPECT_TRUE(a.sameSpot({"other name", 10.0000005, 20.0000005}));
    EXPECT_FALSE(a.sameSpot({"a", 10.000002, 20.0}));
    EXPECT_FALSE(a.sameSpot({"a", 10.0, 19.999998}));
}

TEST(MockLocation, TextFormHasFourDecimals)
{
    // The %1 in the name must come out as it went in and not be filled like a QString::arg place
    // marker. 55.755826 is rounded to 55.7558.
    EXPECT_EQ((MockLocation{.name = "Moscow %1", .lat = 55.755826, .lng = 37.6173}).toString(),
              QStringLiteral("Moscow %1 (55.7558, 37.6173)"));
}
