/*
 * Checks the JSON and text forms of a per-app routing rule and how rules are compared. toJson
 * writes four keys in a fixed order and fromJson takes them back; targets travel by name, and an
 * unknown name is an error. serverId is optional: it is written as null when unset and may be
 * absent on reading.
 */
#include "core/models/app_route_rule.h"
#include "core/models/json_conversion_error.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace orbvane;
using json = nlohmann::ordered_json;

// --- round trips and text forms ---------------------------------------------

TEST(AppRouteRule, WritesKeysInOrderWithNullServerId)
{
    // An ordered_json keeps the order of insertion, so comparing the dumped text pins the key
    // order as well.
    const AppRouteRule rule{.packageName = "org.example.app", .uid = 10123, .target = RouteTarget::direct};
    EXPECT_EQ(rule.toJson().dump(),
              R"({"packageName":"org.example.app","uid":10123,"target":"direct","serverId":null})");
    EXPECT_EQ(AppRouteRule::fromJson(rule.toJson()), rule);
}

TEST(AppRouteRule, EveryTargetRoundTripsByName)
{
    const struct {
        RouteTarget target;
        const char* name;
    } cases[] = {{RouteTarget::server, "server"},
                 {RouteTarget::direct, "direct"},
                 {RouteTarget::block, "block"},
                 {RouteTarget::useDefault, "useDefault"}};
    for (const auto& c : cases) {
        // serverId is set for direct and block too, which shows that it is kept whatever the
        // target.
        const AppRouteRule rule{.packageName = "a.b", .uid = 1, .target = c.target, .serverId = QStringLiteral("srv1")};
        EXPECT_EQ(rule.toJson()["target"], c.name);
        EXPECT_EQ(AppRouteRule::fromJson(rule.toJson()), rule) << c.name;
        // The JSON holds the bare name; toString puts the type name before it.
        EXPECT_EQ(toString(c.target), QStringLiteral("RouteTarget.") + c.name);
    }
}

TEST(AppRouteRule, TextForm)
{
    EXPECT_EQ(
        (AppRouteRule{
            .packageName = "a.b", .uid = 7, .target = RouteTarget::server, .serverId = QStringLiteral("managed-3")}
             .toString()),
        "AppRouteRule(packageName: a.b, uid: 7, target: RouteTarget.server, serverId: managed-3)");
    EXPECT_EQ((AppRouteRule{.packageName = "a.b", .uid = 7, .target = RouteTarget::block}.toString()),
              "AppRouteRule(packageName: a.b, uid: 7, target: RouteTarget.block, serverId: null)");
}

TEST(AppRouteRule, EqualityAndHashCoverEveryField)
{
    const AppRouteRule base{
        .packageName = "a.b", .uid = 7, .target = RouteTarget::server, .serverId = QStringLiteral("x")};
    // other is set back to base between the changes, so each inequality is due to a single field.
    auto other = base;
    EXPECT_EQ(base, other);
    EXPECT_EQ(qHash(base), qHash(other));
    other.uid = 8;
    EXPECT_NE(base, other);
    other = base;
    other.serverId.reset();
    EXPECT_NE(base, other);
    other = base;
    other.target = RouteTarget::direct;
    EXPECT_NE(base, other);
}

// --- reading ----------------------------------------------------------------

TEST(AppRouteRule, UidNumberIsTruncatedAndServerIdMayBeMissing)
{
    // The fraction is cut off and not rounded: 10050.9 gives 10050, not 10051.
    const auto rule = AppRouteRule::fromJson(json::parse(R"({"packageName":"p","uid":10050.9,"target":"useDefault"})"));
    EXPECT_EQ(rule.uid, 10050);
    EXPECT_EQ(rule.target, RouteTarget::useDefault);
    EXPECT_EQ(rule.serverId, std::nullopt);
}

TEST(AppRouteRule, UnknownTargetNamesTheValue)
{
    try {
        // Names are matched with their letter case, so Direct is not direct.
        AppRouteRule::fromJson(json::parse(R"({"packageName":"p","uid":1,"target":"Direct"})"));
        // Without this line a call that does not throw would pass unnoticed.
        FAIL() << "expected an error";
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), "`Direct` is not one of the supported values: server, direct, block, useDefault");
    }
}

TEST(AppRouteRule, MalformedObjectsFail)
{
    // serverId may be missing or null but not a number, and a uid given as text is not converted.
    // The last row has usable values in the right order, but an array is no object.
    const char* cases[] = {
        R"({"uid":1,"target":"direct"})",                     // no package name
        R"({"packageName":"p","target":"direct"})",           // no uid
        R"({"packageName":"p","uid":"1","target":"direct"})", // uid as text
        R"({"packageName":"p","uid":1})",                     // no target
        R"({"packageName":"p","uid":1,"target":"direct","serverId":5})",
        R"(["p",1,"direct"])",
    };
    for (const char* text : cases)
        EXPECT_ANY_THROW(AppRouteRule::fromJson(json::parse(text))) << text;
}
