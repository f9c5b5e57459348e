/*
 * Covers how the ad-block mode and the split-tunnel settings are turned into text or JSON and read
 * back. The mode reads any unknown name as off, whereas the settings take defaults only for absent
 * or null values and throw on an unknown mode or a wrong type.
 */
#include "core/models/json_conversion_error.h"
#include "core/routing/ad_block_mode.h"
#include "core/routing/split_tunnel_config.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace orbvane;
using json = nlohmann::ordered_json;

// --- AdBlockMode ------------------------------------------------------------

TEST(AdBlockMode, NamesRoundTripAndAnythingElseIsOff)
{
    for (auto mode : {AdBlockMode::off, AdBlockMode::adguardDns, AdBlockMode::builtinDomains, AdBlockMode::geosite})
        EXPECT_EQ(adBlockModeFromName(adBlockModeName(mode)), mode);
    // Names are matched exactly, so a different letter case or one leading space is enough to end
    // up at off, just like a missing or null name.
    const std::optional<QString> offNames[] = {std::nullopt, QString(), QStringLiteral("Geosite"),
                                               QStringLiteral("ADGUARDDNS"), QStringLiteral(" geosite")};
    for (const auto& name : offNames)
        EXPECT_EQ(adBlockModeFromName(name), AdBlockMode::off) << name.value_or("<none>").toStdString();
    EXPECT_EQ(toString(AdBlockMode::builtinDomains), "AdBlockMode.builtinDomains");
}

// --- SplitTunnelConfig ------------------------------------------------------

TEST(SplitTunnelConfig, WritesKeysInOrderAndRoundTrips)
{
    const SplitTunnelConfig config{.enabled = true, .mode = SplitTunnelMode::include, .packages = {"a.b", "c.d"}};
    // Comparing the dumped text makes the order of the keys part of the check, not only their
    // values.
    EXPECT_EQ(config.toJson().dump(), R"({"enabled":true,"mode":"include","packages":["a.b","c.d"]})");
    EXPECT_EQ(SplitTunnelConfig::fromJson(config.toJson()), config);
}

TEST(SplitTunnelConfig, AbsentOrNullValuesTakeDefaults)
{
    const char* cases[] = {"{}", R"({"enabled":null,"mode":null,"packages":null})"};
    for (const char* text : cases)
        EXPECT_EQ(SplitTunnelConfig::fromJson(json::parse(text)), SplitTunnelConfig{}) << text;
    EXPECT_EQ(SplitTunnelConfig::fromJson(json::parse(R"({"enabled":true})")).mode, SplitTunnelMode::exclude);
}

TEST(SplitTunnelConfig, UnknownModeNamesTheValue)
{
    // A try block is used instead of EXPECT_THROW because the text of the message is checked too:
    // it must repeat the rejected value and list the accepted ones.
    try {
        SplitTunnelConfig::fromJson(json::parse(R"({"enabled":true,"mode":"bypass"})"));
        FAIL() << "expected an error";
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), "`bypass` is not one of the supported values: exclude, include");
    }
}

TEST(SplitTunnelConfig, MistypedValuesFail)
{
    // The wrong type sits in turn in the flag, the list, an element of the list and the document
    // itself, which is an array where an object is needed.
    const char* cases[] = {R"({"enabled":"yes"})", R"({"packages":"a.b"})", R"({"packages":[1]})", "[]"};
    for (const char* text : cases)
        EXPECT_THROW(SplitTunnelConfig::fromJson(json::parse(text)), JsonTypeError) << text;
}

TEST(SplitTunnelConfig, TextFormAndEquality)
{
    const SplitTunnelConfig config{.enabled = false, .mode = SplitTunnelMode::exclude, .packages = {"a", "b"}};
    EXPECT_EQ(config.toString(), "SplitTunnelConfig(enabled: false, mode: SplitTunnelMode.exclude, packages: [a, b])");
    EXPECT_EQ(toString(SplitTunnelMode::include), "SplitTunnelMode.include");
    // The same two packages in another order make a different config, so equality must not treat
    // the list as a set.
    auto reordered = config;
    reordered.packages = {"b", "a"};
    EXPECT_NE(config, reordered);
    // Two equal configs built separately must hash alike, or lookups in a QHash or QSet would miss
    // them.
    EXPECT_EQ(qHash(config),
              qHash(SplitTunnelConfig{.enabled = false, .mode = SplitTunnelMode::exclude, .packages = {"a", "b"}}));
}
