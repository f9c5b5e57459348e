/*
 * Builds a small RouteTable and checks lookups by name, flag tests and the list of names that have
 * a handler.
 */
#include "core/util/route_table.h"

#include <QString>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

int one()
{
    return 1;
}

int two()
{
    return 2;
}

// Separate bits, so that a row can carry both.
constexpr std::uint32_t kWrites = 1;
constexpr std::uint32_t kSlow = 2;

TEST(RouteTable, LooksUpRowsByNameAndListsTheServedOnesInOrder)
{
    const RouteTable<QString, int (*)()> table{
        {.name = "b", .handler = &two},
        {.name = "a", .flags = kWrites | kSlow, .handler = &one},
        {.name = "known", .flags = kWrites},
    };
    EXPECT_EQ(table.handlerFor("a")(), 1);
    EXPECT_EQ(table.handlerFor("b")(), 2);
    EXPECT_EQ(table.handlerFor("known"), nullptr) << "known but not served";
    EXPECT_EQ(table.handlerFor("A"), nullptr) << "names are matched exactly";
    EXPECT_EQ(table.find("missing"), nullptr);
    ASSERT_NE(table.find("known"), nullptr);
    EXPECT_EQ(table.find("known")->flags, kWrites);

    EXPECT_TRUE(table.has("a", kWrites | kSlow));
    EXPECT_TRUE(table.has("known", kWrites));
    // All the bits asked for must be set: the row has 1 and the question is 3.
    EXPECT_FALSE(table.has("known", kWrites | kSlow));
    EXPECT_FALSE(table.has("b", kWrites));
    // A mask of 0 asks for no flag, yet an unknown name still gets false.
    EXPECT_FALSE(table.has("missing", 0));

    // In the order of the rows, not the alphabet; "known" has no handler and is left out.
    EXPECT_EQ(table.servedNames(), (std::vector<QString>{"b", "a"}));
}

} // namespace
} // namespace orbvane
