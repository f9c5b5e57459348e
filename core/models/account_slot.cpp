/*
 * Stores accounts as JSON and reads them back, with one field table behind the JSON, text and hash
 * forms. Reading a list is lenient: a bad element is left out and the others are kept, so one
 * damaged entry does not cost the user the remaining accounts.
 */
#include "core/models/account_slot.h"

#include "core/models/record_fields.h"
#include "core/util/json_text.h"

namespace orbvane {
namespace {

constexpr RecordFields kAccountSlotFields{
    "AccountSlot",
    field("client_id", &AccountSlot::clientId).shownAs("clientId"),
    field("email", &AccountSlot::email),
    field("label", &AccountSlot::label),
};

} // namespace

// A label or e-mail of spaces alone counts as empty and falls through to the next choice. With
// neither, the client id "a1b2c3d4" gives "Аккаунт a1b2c3"; a shorter id is used whole.
QString AccountSlot::display() const
{
    const auto trimmedLabel = label.trimmed();
    if (!trimmedLabel.isEmpty())
        return trimmedLabel;
    const auto trimmedEmail = email.trimmed();
    if (!trimmedEmail.isEmpty())
        return trimmedEmail;
    return QStringLiteral("Аккаунт ") + clientId.left(6);
}

AccountSlot AccountSlot::copyWith(const QString& newEmail) const
{
    auto copy = *this;
    copy.email = newEmail;
    return copy;
}

nlohmann::ordered_json AccountSlot::toJson() const
{
    return recordToJson(kAccountSlotFields, *this);
}

AccountSlot AccountSlot::fromJson(const nlohmann::ordered_json& json)
{
    return recordFromLooseJson(kAccountSlotFields, json);
}

// Writes every slot, even one without a client id, which decodeList() then drops; such a slot does
// not survive a round trip.
QString AccountSlot::encodeList(const QList<AccountSlot>& slotList)
{
    auto array = nlohmann::ordered_json::array();
    for (const auto& slot : slotList)
        array.push_back(slot.toJson());
    return fromStd(array.dump());
}

QList<AccountSlot> AccountSlot::decodeList(const std::optional<QString>& text)
{
    QList<AccountSlot> slotList;
    if (!text || text->isEmpty())
        return slotList;
    const auto json = parseJson(*text);
    // Text that fails to parse and JSON that is no array end the same way, as an empty list rather
    // than an error.
    if (!json || !json->is_array())
        return slotList;
    for (const auto& element : *json) {
        if (!element.is_object())
            continue;
        auto slot = fromJson(element);
        if (!slot.clientId.isEmpty())
            slotList.append(std::move(slot));
    }
    return slotList;
}

QString AccountSlot::toString() const
{
    return recordToText(kAccountSlotFields, *this);
}

size_t qHash(const AccountSlot& slot, size_t seed)
{
    return recordHash(kAccountSlotFields, slot, seed);
}

} // namespace orbvane
