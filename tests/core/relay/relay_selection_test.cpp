/*
 * Checks how relays are ordered, drawn and stored for an account. ScriptedRandom takes the place
 * of the random source, so each weighted draw has a known outcome and the bound asked for can be
 * compared afterwards. The choice goes from ping results through a speed band and a region filter
 * to a draw, which is skipped when one candidate is left. The last test covers the text forms in
 * which the account's relays are kept.
 */
#include "core/relay/relay_selection.h"

#include "core/relay/remote_access_agent.h"
#include "core/vpn/random_source.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// Hands out a set number and remembers the bound of each draw.
class ScriptedRandom : public RandomSource {
public:
    quint64 below(quint64 bound) override
    {
        bounds.push_back(bound);
        // The bound is recorded but not applied, so a test must set a number below the bound it
        // expects.
        return next;
    }
    quint64 next = 0;
    std::vector<quint64> bounds;
};

constexpr char kApi[] = "api.example:8443";

TEST(RelaySelection, ListsTheApiRelayFirstThenTheAccountsInRegionOrder)
{
    ScriptedRandom random;
    const RelaySelection selection(kApi, random);
    const QMap<QString, QString> regions{{"A", "ru"}, {"B", "de"}};
    // The last argument says whether the device is in Russia; only then does the "ru" relay A move
    // ahead of the API relay.
    EXPECT_EQ(selection.relayHosts("A,B", regions, true), QStringList({"A", kApi, "B"}));
    EXPECT_EQ(selection.relayHosts("A,B", regions, false), QStringList({kApi, "A", "B"}));
    // Blanks, spaces and repeats (the API relay too) are dropped.
    EXPECT_EQ(selection.relayHosts(" B ,,A, B, api.example:8443", {}, true), QStringList({kApi, "B", "A"}));
    EXPECT_EQ(selection.relayHosts("", regions, true), QStringList({kApi}));
    // In Russia with no Russian relay the order stays.
    EXPECT_EQ(RelaySelection::orderRelayHosts({"X", "Y"}, {{"X", "de"}}, true), QStringList({"X", "Y"}));
}

TEST(RelaySelection, TellsRussiaFromTheLocaleName)
{
    // A region after "_" or "-" decides, in either letter case, so ru_KZ is outside although its
    // language is Russian. Without a region the text itself decides, which is why "ru" and even
    // "russian" count.
    const struct {
        const char* locale;
        bool inRussia;
    } cases[] = {
        {"ru_RU", true}, {"en_US", false}, {"ru", true}, {"en_RU", true},   {"ru_KZ", false}, {"en-ru", true},
        {"RU", true},    {"", false},      {"C", false}, {"russian", true}, {"uk_UA", false}, {"ru_RU.UTF-8", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RelaySelection::deviceInRussia(c.locale), c.inRussia) << c.locale;
}

TEST(RelaySelection, DrawsAmongTheRelaysWithin80msOfTheFastest)
{
    // The fastest answer is 50 ms, so the band ends at 130 inclusive: C is in and D, at 131, is
    // out. The list is unsorted on purpose, since the draw must follow speed.
    const std::vector<RelaySelection::Ping> pings{
        {"E", RemoteAccessAgent::kRelayDown}, {"D", 131}, {"C", 130}, {"A", 50}, {"B", 120}};
    // A 0, B 5000 and C absent weigh 1, 1000 and 1: the draw runs over 1002
    // in the order of speed.
    const QMap<QString, qint64> weights{{"A", 0}, {"B", 5000}};
    // Laid end to end, A owns draw 0, B owns 1 to 1000 and C owns 1001, so the cases touch both
    // edges of B's range.
    const struct {
        quint64 draw;
        const char* pick;
    } cases[] = {{0, "A"}, {1, "B"}, {1000, "B"}, {1001, "C"}};
    for (const auto& c : cases) {
        ScriptedRandom random;
        random.next = c.draw;
        const RelaySelection selection(kApi, random);
        EXPECT_EQ(selection.pickOptimalFrom(pings, {}, weights, false), QString(c.pick)) << c.draw;
        EXPECT_EQ(random.bounds, std::vector<quint64>{1002});
    }
    // Without weights each counts 1.
    ScriptedRandom random;
    // With weights of 1 the draws 0, 1 and 2 stand for A, B and C.
    random.next = 2;
    const RelaySelection selection(kApi, random);
    EXPECT_EQ(selection.pickOptimalFrom(pings, {}, {}, false), QString("C"));
    EXPECT_EQ(random.bounds, std::vector<quint64>{3});
}

TEST(RelaySelection, PicksWithoutADrawOrNotAtAll)
{
    ScriptedRandom random;
    const RelaySelection selection(kApi, random);
    // Nobody answered.
    EXPECT_EQ(selection.pickOptimalFrom({{"A", RemoteAccessAgent::kRelayDown}}, {}, {}, false), std::nullopt);
    EXPECT_EQ(selection.pickOptimalFrom({}, {}, {}, false), std::nullopt);
    // One inside the band.
    EXPECT_EQ(selection.pickOptimalFrom({{"A", 300}, {"B", 40}, {"C", 121}}, {}, {}, false), QString("B"));
    // In Russia only the Russian relays count, even when slower.
    const QMap<QString, QString> regions{{"R", "ru"}};
    EXPECT_EQ(selection.pickOptimalFrom({{"A", 10}, {"R", 400}}, regions, {}, true), QString("R"));
    EXPECT_EQ(selection.pickOptimalFrom({{"A", 10}, {"R", 400}}, regions, {}, false), QString("A"));
    // A Russian relay that did not answer does not narrow the choice.
    EXPECT_EQ(selection.pickOptimalFrom({{"A", 10}, {"R", RemoteAccessAgent::kRelayDown}}, regions, {}, true),
              QString("A"));
    // A single candidate or none must not use up a random number.
    EXPECT_TRUE(random.bounds.empty());
}

TEST(RelaySelection, StoresAndReadsTheAccountsRelays)
{
    // Names and regions are trimmed and the entry without a host is dropped, while B keeps its
    // empty region.
    const QList<FsRelay> relays{{" A ", " ru ", 5}, {"", "de", 3}, {"B", "", 1}};
    EXPECT_EQ(RelaySelection::hostsText(relays), "A,B");
    EXPECT_EQ(RelaySelection::regionsText(relays), R"({"A":"ru","B":""})");
    EXPECT_EQ(RelaySelection::weightsText(relays), R"({"A":5,"B":1})");
    EXPECT_EQ(RelaySelection::parseRegions(R"({"A":"ru","B":7})"), (QMap<QString, QString>{{"A", "ru"}, {"B", "7"}}));
    // Only whole numbers count as weights: the string "9" and the fraction 2.5 are left out, while
    // -3 is kept as it is.
    EXPECT_EQ(RelaySelection::parseWeights(R"({"A":5,"B":"9","C":2.5,"D":-3})"),
              (QMap<QString, qint64>{{"A", 5}, {"D", -3}}));
    for (const char* bad : {"", "[1]", "{", "null", "\"x\""}) {
        EXPECT_TRUE(RelaySelection::parseRegions(bad).isEmpty()) << bad;
        EXPECT_TRUE(RelaySelection::parseWeights(bad).isEmpty()) << bad;
    }
}

} // namespace
} // namespace orbvane
