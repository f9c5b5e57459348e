/*
 * Checks how account slots are stored as JSON text, read back and shown. Reading is lenient: what
 * cannot be read is left out without an error, and a list written by encodeList comes back equal
 * from decodeList.
 */
#include "core/models/account_slot.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace orbvane;

TEST(AccountSlot, DecodeListKeepsReadableSlotsInOrder)
{
    // A broken text costs the whole list, a broken element only itself: of the six elements in the
    // mixed row just a and b survive. A missing email or label becomes empty, and the number 123
    // becomes a text.
    const struct {
        const char* name;
        std::optional<QString> text;
        QList<AccountSlot> expected;
    } cases[] = {
        {"absent", std::nullopt, {}},
        {"empty", "", {}},
        {"not JSON", "[{", {}},
        {"an object, not a list", R"({"client_id":"a"})", {}},
        {"elements that are not objects or lack an id are skipped",
         R"([1, "x", {"email":"e"}, {"client_id":""}, {"client_id":"a","email":"a@x","label":"A"}, {"client_id":"b"}])",
         {{"a", "a@x", "A"}, {"b", "", ""}}},
        {"values that are not texts become text",
         R"([{"client_id":123,"email":null,"label":true}])",
         {{"123", "", "true"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AccountSlot::decodeList(c.text), c.expected);
    }
}

TEST(AccountSlot, EncodedListIsTheStoredForm)
{
    const QList<AccountSlot> list{{"a", "a@example.org", ""}, {"b", "", "Work"}};
    EXPECT_EQ(AccountSlot::encodeList(list), QStringLiteral(R"([{"client_id":"a","email":"a@example.org","label":""},)"
                                                            R"({"client_id":"b","email":"","label":"Work"}])"));
    EXPECT_EQ(AccountSlot::decodeList(AccountSlot::encodeList(list)), list);
}

TEST(AccountSlot, DisplayPrefersLabelThenEmailThenIdStart)
{
    // Label and email are trimmed before they are judged, so a label of blanks gives way to the
    // email. The id is cut to six characters; abc is shorter and shown whole.
    const struct {
        AccountSlot slot;
        QString expected;
    } cases[] = {
        {{"0123456789", " e@x ", "  Work  "}, "Work"},
        {{"0123456789", " e@x ", "   "}, "e@x"},
        {{"0123456789", " ", ""}, QStringLiteral("Аккаунт 012345")},
        {{"abc", "", ""}, QStringLiteral("Аккаунт abc")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.slot.display(), c.expected);
    // copyWith replaces the email and keeps id and label.
    EXPECT_EQ((AccountSlot{.clientId = "id", .email = "old", .label = "L"}).copyWith("new"),
              (AccountSlot{.clientId = "id", .email = "new", .label = "L"}));
}
