/*
 * Checks version vectors as plain values: tables of pairs are compared, bumped and merged, and the
 * results are read back through the order, single counters or the JSON dump. Later tests feed JSON
 * in to see which entries are dropped and which whole vectors are refused, then repeat comparison
 * and merge on 40 entries made by a local helper. A device that is absent counts as 0, so a zero
 * entry does not make two vectors differ.
 */
#include "core/files/version_vector.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

using namespace orbvane;
using VV = VersionVector;

TEST(VersionVector, OrderBumpAndMerge)
{
    struct OrderCase {
        VV a, b;
        VvOrder order;
    };
    // {a:2, b:1} against {a:1, b:2} is ahead on a and behind on b, so neither covers the other and
    // they are concurrent. {a:1} against {b:1} is the same case through absent keys.
    const OrderCase orders[] = {
        {{}, {}, VvOrder::equal},
        {{{"a", 1}}, {}, VvOrder::newer},
        {{}, {{"a", 1}}, VvOrder::older},
        {{{"a", 0}}, {}, VvOrder::equal},
        {{{"a", 1}, {"b", 2}}, {{"b", 2}, {"a", 1}}, VvOrder::equal},
        {{{"a", 2}, {"b", 2}}, {{"a", 1}, {"b", 2}}, VvOrder::newer},
        {{{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 3}}, VvOrder::older},
        {{{"a", 2}, {"b", 1}}, {{"a", 1}, {"b", 2}}, VvOrder::concurrent},
        {{{"a", 1}}, {{"b", 1}}, VvOrder::concurrent},
    };
    for (const auto& c : orders) {
        SCOPED_TRACE(c.a.toString().toStdString() + " vs " + c.b.toString().toStdString());
        // Comparing the names instead of the values makes a failure print readable orders.
        EXPECT_STREQ(toString(c.a.compareTo(c.b)), toString(c.order));
    }
    // The enumeration's positions are compared by the sync.
    EXPECT_LT(int(VvOrder::equal), int(VvOrder::older));
    EXPECT_LT(int(VvOrder::older), int(VvOrder::newer));
    EXPECT_LT(int(VvOrder::newer), int(VvOrder::concurrent));

    struct BumpCase {
        const char* name;
        VV before;
        qint64 now;
        VV after;
    };
    // The new counter is the larger of now and old + 1. With now at 1000, 999 gives 1000, 1000
    // gives 1001 and 2000 gives 2001, so a slow clock cannot lower a counter.
    const BumpCase bumps[] = {
        {"absent takes now", {}, 1000, {{"d", 1000}}},
        {"behind the clock takes now", {{"d", 5}}, 1000, {{"d", 1000}}},
        {"one behind now: old + 1 equals now", {{"d", 999}}, 1000, {{"d", 1000}}},
        {"tie with now: old + 1", {{"d", 1000}}, 1000, {{"d", 1001}}},
        {"ahead of the clock never goes back", {{"d", 2000}}, 1000, {{"d", 2001}}},
        {"other keys keep their place", {{"x", 7}, {"d", 1}}, 50, {{"x", 7}, {"d", 50}}},
    };
    for (const auto& c : bumps) {
        SCOPED_TRACE(c.name);
        const VV after = c.before.bump("d", c.now);
        // The dump also shows entry order, which compareTo ignores, so a bumped key that moved
        // would be noticed here.
        EXPECT_EQ(after.toJson().dump(), c.after.toJson().dump());
        EXPECT_EQ(after.compareTo(c.before), VvOrder::newer);
    }

    struct MergeCase {
        VV a, b;
        const char* merged;
    };
    // Merge keeps the larger counter per key, with the left side's keys first and new ones
    // appended: a is max(1, 4), b is max(5, 2), then c. A new key at 0 is not added.
    const MergeCase merges[] = {
        {{{"a", 1}, {"b", 5}}, {{"c", 3}, {"b", 2}, {"a", 4}}, R"({"a":4,"b":5,"c":3})"},
        {{}, {{"z", 0}, {"y", 1}}, R"({"y":1})"},
        {{{"a", 1}}, {}, R"({"a":1})"},
    };
    for (const auto& c : merges)
        EXPECT_EQ(c.a.merge(c.b).toJson().dump(), c.merged);
}

TEST(VersionVector, JsonSkipsWhatIsNotACounter)
{
    // Bad entries are dropped one by one while the rest survives: the string and the null go, and
    // 2.9 is cut to 2.
    const auto read = VV::fromJson(nlohmann::ordered_json::parse(R"({"a":3,"b":"x","c":2.9,"d":null})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->toJson().dump(), R"({"a":3,"c":2})");
    // JSON that is no object gives an empty vector, not a refusal.
    EXPECT_TRUE(VV::fromJson(nlohmann::ordered_json::parse("[1,2]"))->isEmpty());
    EXPECT_TRUE(VV::fromJson(nlohmann::ordered_json("x"))->isEmpty());
    EXPECT_EQ(VV({{"a", 1}}).counter("missing"), 0);
}

TEST(VersionVector, BumpAtTheLargestCounterStaysThere)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    const VV before{{"x", 3}, {"d", kMax}};
    const VV after = before.bump("d", 1000);
    EXPECT_EQ(after.counter("d"), kMax);
    EXPECT_EQ(after.counter("x"), 3);
    // Never older than what it was bumped from, and still newer than any
    // earlier version of this device.
    EXPECT_EQ(after.compareTo(before), VvOrder::equal);
    const VV earlier{{"x", 3}, {"d", kMax - 1}};
    EXPECT_EQ(after.compareTo(earlier), VvOrder::newer);
    const VV oneBelow{{"d", kMax - 1}};
    // One step of room is left, so old + 1 still applies and lands exactly on the maximum.
    EXPECT_EQ(oneBelow.bump("d", 5).counter("d"), kMax);
}

namespace {

// A vector of N devices "d0" … with counters from FIRST up.
VV wide(int n, qint64 first, int skip = -1)
{
    VV out;
    // Device i gets first + i, so wide(40, 100) runs from d0 at 100 to d39 at 139. Skipping one
    // device does not shift the counters of the others.
    for (int i = 0; i < n; ++i) {
        if (i != skip)
            out = out.merge(VV{{QStringLiteral("d%1").arg(i), first + i}});
    }
    return out;
}

} // namespace

// A peer's vector is refused when it names more devices than any real
// history has, or a counter so far ahead of the clock that no local edit
// could pass it (the device's next change would lose without a conflict).
TEST(VersionVector, RefusesTooManyDevicesAndCountersFarAhead)
{
    const auto json = [](const VV& v) { return v.toJson(); };
    // The key limit itself is accepted; one key more refuses the whole vector instead of trimming
    // it.
    EXPECT_TRUE(VV::fromJson(json(wide(int(VV::kMaxKeys), 1))).has_value());
    EXPECT_EQ(VV::fromJson(json(wide(int(VV::kMaxKeys) + 1, 1))), std::nullopt);

    const qint64 now = 1'700'000'000'000;
    // This bound is inclusive too: latest passes and latest + 1 is refused.
    const qint64 latest = now + VV::kMaxCounterLeadMs;
    EXPECT_TRUE(VV::fromJson(json(VV{{"a", latest}}), latest).has_value());
    EXPECT_EQ(VV::fromJson(json(VV{{"a", latest + 1}}), latest), std::nullopt);
    EXPECT_EQ(VV::fromJson(json(VV{{"a", std::numeric_limits<qint64>::max()}}), latest), std::nullopt);
}

// Long vectors take the keyed path; the answers must match the short one.
TEST(VersionVector, LongVectorsCompareAndMergeLikeShortOnes)
{
    const VV base = wide(40, 100);
    EXPECT_EQ(base.compareTo(wide(40, 100)), VvOrder::equal);
    EXPECT_EQ(base.compareTo(wide(40, 100, 7)), VvOrder::newer);
    EXPECT_EQ(wide(40, 100, 7).compareTo(base), VvOrder::older);
    const VV ahead = base.merge(VV{{"d3", 500}});
    EXPECT_EQ(ahead.compareTo(base), VvOrder::newer);
    // The left side leads on d3, 500 against 103, while only the right side has x.
    EXPECT_EQ(ahead.compareTo(wide(40, 100).merge(VV{{"x", 1}})), VvOrder::concurrent);
    EXPECT_EQ(wide(40, 100, 5).merge(ahead), ahead);
    // The left side lacked d5, so merge appends it after d39. The vectors were still equal above,
    // so equality does not depend on entry order.
    EXPECT_EQ(wide(40, 100, 5).merge(ahead).items().back().first, QStringLiteral("d5"));
    EXPECT_EQ(ahead.merge(VV{{"new", 0}}), ahead);
}
