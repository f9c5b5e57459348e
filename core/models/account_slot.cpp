#include "core/models/account_slot.h"

#include "core/util/json_text.h"

#include <QHashFunctions>

namespace orbvane {
namespace {

QString textAt(const nlohmann::ordered_json& json, const char* key)
{
    const auto it = json.find(key);
    return it == json.end() ? QString() : jsonToText(*it);
}

} // namespace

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
    return {{"client_id", toStd(clientId)}, {"email", toStd(email)}, {"label", toStd(label)}};
}

AccountSlot AccountSlot::fromJson(const nlohmann::ordered_json& json)
{
    return AccountSlot{textAt(json, "client_id"), textAt(json, "email"), textAt(json, "label")};
}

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
    return QStringLiteral("AccountSlot(clientId: ") + clientId + QStringLiteral(", email: ") + email +
           QStringLiteral(", label: ") + label + QStringLiteral(")");
}

size_t qHash(const AccountSlot& slot, size_t seed)
{
    return qHashMulti(seed, slot.clientId, slot.email, slot.label);
}

} // namespace orbvane
