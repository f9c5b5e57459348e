#include "core/files/global_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace orbvane;

namespace {

IndexEntry entry(const char* path, VersionVector version, qint64 mtimeMs)
{
    IndexEntry e;
    e.path = QString::fromLatin1(path);
    e.size = 1;
    e.mtimeMs = mtimeMs;
    e.hash = QStringLiteral("h%1").arg(mtimeMs);
    e.version = std::move(version);
    return e;
}

} // namespace

// Three devices holding three versions of one file, where deciding pair by
// pair in arrival order gives a different winner for different orders: Z
// dominates Y, Y is later than X, X is later than Z. Every device, whatever
// order its peers' indexes come in, must pick the same one: Y is out (Z
// dominates it), and of X and Z the later action wins.
TEST(GlobalIndex, EveryOrderOfOffersPicksTheSameWinner)
{
    std::array<std::pair<QString, IndexEntryMap>, 3> devices;
    devices[0].first = QStringLiteral("dX");
    devices[0].second.put(entry("f", VersionVector{{"a", 2}}, 25));
    devices[1].first = QStringLiteral("dY");
    devices[1].second.put(entry("f", VersionVector{{"a", 1}, {"b", 1}}, 30));
    devices[2].first = QStringLiteral("dZ");
    devices[2].second.put(entry("f", VersionVector{{"a", 1}, {"b", 2}}, 20));

    std::array<int, 3> order{0, 1, 2};
    do {
        const auto& [localDevice, local] = devices[order[0]];
        const std::vector<GlobalIndex::PeerEntries> peers{{devices[order[1]].first, &devices[order[1]].second},
                                                          {devices[order[2]].first, &devices[order[2]].second}};
        const GlobalIndex global = GlobalIndex::compute(localDevice, local, peers);
        SCOPED_TRACE(localDevice.toStdString() + " first");
        ASSERT_TRUE(global.find("f"));
        EXPECT_EQ(global.find("f")->device, QStringLiteral("dX"));
    } while (std::next_permutation(order.begin(), order.end()));
}

// Equal actions of concurrent versions go to the greater device key; a
// dominated version never wins however late it was made.
TEST(GlobalIndex, TiesGoToTheGreaterDeviceAndDominatedVersionsNeverWin)
{
    IndexEntryMap local;
    local.put(entry("f", VersionVector{{"a", 1}}, 50));
    IndexEntryMap b;
    b.put(entry("f", VersionVector{{"b", 1}}, 50));
    IndexEntryMap c;
    c.put(entry("f", VersionVector{{"a", 1}, {"b", 1}, {"c", 1}}, 10));
    EXPECT_EQ(GlobalIndex::compute("dA", local, {{"dB", &b}}).find("f")->device, QStringLiteral("dB"));
    EXPECT_EQ(GlobalIndex::compute("dA", local, {{"dB", &b}, {"dC", &c}}).find("f")->device, QStringLiteral("dC"));
}
