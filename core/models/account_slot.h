#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace orbvane {

// One signed-in account on this device: the client id the device uses
// towards the account server for it, its e-mail and a label.
struct AccountSlot {
    QString clientId;
    QString email;
    QString label;

    friend bool operator==(const AccountSlot&, const AccountSlot&) = default;

    // The slot's name in menus: label, else e-mail, else "Аккаунт " and the
    // start of the client id.
    QString display() const;
    AccountSlot copyWith(const QString& newEmail) const;

    nlohmann::ordered_json toJson() const;
    // Each field is the value under its key as text; missing fields are empty.
    static AccountSlot fromJson(const nlohmann::ordered_json& json);

    // The stored list: a JSON array of slot objects, in list order.
    static QString encodeList(const QList<AccountSlot>& slotList);
    // Anything that is not a JSON array reads as no slots; elements that are
    // not objects or have no client id are skipped.
    static QList<AccountSlot> decodeList(const std::optional<QString>& text);

    QString toString() const;
};

size_t qHash(const AccountSlot& slot, size_t seed = 0);

} // namespace orbvane
