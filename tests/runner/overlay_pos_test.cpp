/*
 * Checks the rules that decide where a floating panel appears and when its targets count as
 * changed, and the registry that shows and hides panels together. A place travels from a window's
 * origin into the settings file as a two-number array, is read back strictly, and can then be
 * clamped to the screens. The signature and clamp tests work on plain values, while the save test
 * needs a real widget and file. The registry doesn't own its hosts, so its test also destroys one
 * while it is registered.
 */
#include "runner/overlays/floating_overlays.h"
#include "runner/overlays/overlay_pos.h"
#include "runner/runner_defaults.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace orbvane;
using orbvane::test::TempDir;

namespace {

struct SignatureCase {
    const char* name;
    QVariantList targets;
    qint64 accounts;
    const char* expected;
};

struct ClampCase {
    const char* name;
    QPoint origin;
    QSize size;
    QList<QRect> screens;
    QPoint expected;
};

struct StoredCase {
    const char* name;
    const char* json;
    std::optional<QPoint> expected;
};

class CountingHost : public FloatingOverlayHost {
public:
    void setOverlayPanelsVisible(bool visible) override { calls.append(visible); }
    QList<bool> calls;
};

} // namespace

TEST(OverlayPos, SignatureSortsKeysAndWritesPlainValues)
{
    // The text is the account count, a bar, then the targets joined by semicolons. Keys come out
    // sorted, which the map type already ensures whatever the order of insertion, but targets keep
    // their list order: b before a stays so, and swapping them would give another signature.
    const SignatureCase cases[] = {
        {"the documented example",
         {QVariantMap{{"n", 1}, {"clientId", "a1"}, {"path", "/x"}}},
         2,
         "2|clientId=a1,n=1,path=/x"},
        {"keys in any order, 64-bit integers",
         {QVariantMap{{"path", "/x"}, {"n", qint64(1)}, {"clientId", "a1"}}},
         2,
         "2|clientId=a1,n=1,path=/x"},
        {"targets joined in list order",
         {QVariantMap{{"n", 2}, {"clientId", "b"}}, QVariantMap{{"n", 1}, {"clientId", "a"}}},
         1,
         "1|clientId=b,n=2;clientId=a,n=1"},
        {"flags read as words", {QVariantMap{{"owner", true}, {"n", 1}}}, 1, "1|n=1,owner=true"},
        {"no targets", {}, 3, "3|"},
    };
    for (const SignatureCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OverlayPos::signature(c.targets, c.accounts), QString::fromUtf8(c.expected));
    }
    // A change of the account count alone is a change.
    const QVariantList one{QVariantMap{{"n", 1}, {"clientId", "a1"}}};
    EXPECT_NE(OverlayPos::signature(one, 1), OverlayPos::signature(one, 2));
    // So is a change of any key, also one the controller does not read.
    EXPECT_NE(OverlayPos::signature({QVariantMap{{"n", 1}, {"label", "x"}}}, 1),
              OverlayPos::signature({QVariantMap{{"n", 1}, {"label", "y"}}}, 1));
}

TEST(OverlayPos, ClampKeepsWhatMeetsAScreenAndPullsTheRestOntoThePrimary)
{
    const QRect primary(0, 0, 1280, 760);
    const QRect second(1280, 0, 1024, 768);
    const QSize panel(40, 40);
    // A panel stays if it shares at least one pixel with a screen. At x = -39 a 40 px panel still
    // covers column 0; at -40 it ends at column -1 and is moved to 0. The far bound is screen size
    // minus panel size: 1280 - 40 = 1240 and 760 - 40 = 720. For the 2000 by 1000 panel that gives
    // -720 and -240, which win over 0 because the far bound has the last word. The first screen in
    // the list is the primary one.
    const ClampCase cases[] = {
        {"inside", {100, 100}, panel, {primary}, {100, 100}},
        {"one pixel over the left edge stays", {-39, 100}, panel, {primary}, {-39, 100}},
        {"one pixel over the bottom stays", {100, 759}, panel, {primary}, {100, 759}},
        {"fully left is pulled in", {-40, 100}, panel, {primary}, {0, 100}},
        {"fully below is pulled in", {100, 900}, panel, {primary}, {100, 720}},
        {"off to the right and above", {5000, -300}, panel, {primary}, {1240, 0}},
        {"on the second screen stays", {2000, 300}, panel, {primary, second}, {2000, 300}},
        {"off both goes onto the primary", {2400, 300}, panel, {primary, second}, {1240, 300}},
        {"larger than the screen: the far bound wins", {-5000, -5000}, {2000, 1000}, {primary}, {-720, -240}},
        {"no screen: unchanged", {-500, 900}, panel, {}, {-500, 900}},
    };
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OverlayPos::clamp(c.origin, c.size, c.screens), c.expected);
    }
}

TEST(OverlayPos, OnlyTwoFiniteNumbersCountAsAStoredPlace)
{
    // Rounding goes to the nearest integer, so 10.4 gives 10 and 20.6 gives 21. The value 1e300 is
    // a finite number but doesn't fit the integer coordinates of a point, so the whole place is
    // dropped.
    const StoredCase cases[] = {
        {"two integers", "[10, 20]", QPoint(10, 20)},
        {"two reals are rounded", "[10.4, 20.6]", QPoint(10, 21)},
        {"negative", "[-40, -5]", QPoint(-40, -5)},
        {"one number", "[10]", std::nullopt},
        {"three numbers", "[1, 2, 3]", std::nullopt},
        {"text", "\"10,20\"", std::nullopt},
        {"texts in the array", "[\"10\", \"20\"]", std::nullopt},
        {"an object", "{\"x\": 1, \"y\": 2}", std::nullopt},
        {"beyond any screen", "[1e300, 5]", std::nullopt},
        {"null", "null", std::nullopt},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OverlayPos::fromStored(nlohmann::ordered_json::parse(c.json)), c.expected);
    }
}

TEST(OverlayPos, SaveStoresTheWindowOriginUnderItsIdentifierAcrossReloads)
{
    TempDir dir;
    const QString path = dir.filePath("runner.json");
    {
        RunnerDefaults defaults(path);
        QWidget window;
        window.move(321, 123);
        OverlayPos::save(&window, defaults); // no identifier: nothing
        // The key is this prefix plus the object name, so saving a nameless window would have
        // written to the bare prefix.
        EXPECT_FALSE(defaults.getJson("orbvane_overlay_pos_").has_value());
        window.setObjectName("vpn_c1");
        OverlayPos::save(&window, defaults);
        OverlayPos::save(nullptr, defaults);
    }
    // A second instance reads the same path after the first is destroyed, so the place must have
    // reached the disk by then.
    RunnerDefaults reloaded(path);
    EXPECT_EQ(OverlayPos::saved("vpn_c1", reloaded), QPoint(321, 123));
    EXPECT_EQ(reloaded.getJson("orbvane_overlay_pos_vpn_c1"), nlohmann::ordered_json::parse("[321,123]"));
    EXPECT_FALSE(OverlayPos::saved("vpn_c2", reloaded).has_value());
    // Holds the same numbers as the valid entry, but as text; only an array counts, so no place is
    // returned.
    reloaded.setString("orbvane_overlay_pos_vpn_c2", "321,123");
    EXPECT_FALSE(OverlayPos::saved("vpn_c2", reloaded).has_value());
}

TEST(FloatingOverlays, RegistersEachHostOnceAndDropsGoneOnesAtTheNextRegistration)
{
    FloatingOverlays registry;
    auto first = std::make_unique<CountingHost>();
    auto second = std::make_unique<CountingHost>();
    registry.registerHost(first.get());
    registry.registerHost(first.get());
    registry.registerHost(second.get());
    ASSERT_EQ(registry.hosts().size(), 2U);

    // The second argument is the host to leave out, so the second host misses this call and
    // records only the next one.
    registry.setAllVisible(false, second.get());
    registry.setAllVisible(true);
    EXPECT_EQ(first->calls, (QList<bool>{false, true}));
    EXPECT_EQ(second->calls, (QList<bool>{true}));

    first.reset();
    // Skipped while gone, removed when the next host registers.
    registry.setAllVisible(false);
    // The destroyed host still takes up an entry, now null. Registering the third one removes it
    // before appending, so the count stays at 2 and the order becomes second, third.
    EXPECT_EQ(registry.hosts().size(), 2U);
    CountingHost third;
    registry.registerHost(&third);
    ASSERT_EQ(registry.hosts().size(), 2U);
    EXPECT_EQ(registry.hosts()[0].data(), second.get());
    EXPECT_EQ(registry.hosts()[1].data(), &third);
}
