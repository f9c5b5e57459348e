/*
 * Checks how preference names are tied to account slots and how typed keys turn stored values into
 * C++ ones. A slot's id is appended to the name except for the legacy slot, and unscopedName
 * undoes that. Typed keys then read through PreferenceStore, giving their fallback when nothing is
 * stored and throwing when the stored type is another.
 */
#include "core/storage/preference_key.h"
#include "core/storage/preference_store.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using namespace orbvane;
using orbvane::test::runTask;
using orbvane::test::TempDir;

// --- scoping ----------------------------------------------------------------------

TEST(ScopedKey, LegacySlotKeepsTheBareNameOthersCarryTheirId)
{
    // An empty id is not treated as the legacy one: it still gets the "::a::" suffix, with nothing
    // after it.
    const struct {
        const char* clientId;
        const char* stored;
    } cases[] = {
        {"legacy", "orbvane.x.v1"},
        {"b", "orbvane.x.v1::a::b"},
        {"", "orbvane.x.v1::a::"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clientId);
        const auto stored = scopedKey("orbvane.x.v1", c.clientId, "legacy");
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(unscopedName(stored), "orbvane.x.v1");
    }
    EXPECT_TRUE(scopedKey("k", "b", "legacy").endsWith(slotSuffix("b")));
}

// --- typed access -------------------------------------------------------------------

TEST(PreferenceStore, TypedKeysReadTheirFallbackAndEmptyOptionalsRemove)
{
    TempDir dir;
    PreferenceStore store(dir.filePath("p.json"));
    const PreferenceKey<bool> flag{"flag", true};
    const PreferenceKey<qint64> count{"count", 7};
    const PreferenceKey<std::optional<QString>> text{"text"};
    // A slot key carries no full name for storage, so each call passes the scoped name itself.
    const SlotKey<QStringList> list{"list"};

    EXPECT_TRUE(store.value(flag));
    EXPECT_EQ(store.value(count), 7);
    EXPECT_EQ(store.value(text), std::nullopt);
    EXPECT_TRUE(store.value(list, "list::a::b").isEmpty());

    runTask(store.setValue(flag, false));
    runTask(store.setValue(text, QStringLiteral("")));
    runTask(store.setValue(list, "list::a::b", {"x"}));
    EXPECT_FALSE(store.value(flag));
    EXPECT_EQ(store.value(text), QStringLiteral("")) << "an empty text is a value";
    EXPECT_EQ(store.getStringList("list::a::b"), QStringList{"x"});
    // Writing under the scoped name must not create the bare one, which belongs to the legacy
    // slot.
    EXPECT_FALSE(store.contains("list"));

    runTask(store.setValue(text, std::nullopt));
    EXPECT_FALSE(store.contains("text"));

    // Goes around the typed key to store text where a bool is expected. The read must throw and
    // not return the fallback true.
    runTask(store.setString("flag", "yes"));
    EXPECT_THROW(store.value(flag), PreferenceTypeError);
}

TEST(PreferenceStore, ChoiceKeysReadOnlyTheirWords)
{
    TempDir dir;
    PreferenceStore store(dir.filePath("p.json"));
    const ChoiceKey place{"place", QStringLiteral("both"), {"float", "tray", "both"}};
    EXPECT_EQ(store.value(place), "both");
    // Words match exactly, so case and spaces count. Writing them is allowed; the check is made on
    // reading, which gives the fallback "both".
    for (const char* stored : {"Tray", "", " tray"}) {
        runTask(store.setValue(place, stored));
        EXPECT_EQ(store.value(place), "both") << stored;
    }
    runTask(store.setValue(place, "tray"));
    EXPECT_EQ(store.value(place), "tray");
}
