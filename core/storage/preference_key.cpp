#include "core/storage/preference_key.h"

namespace orbvane {

namespace {

// Between a key's name and the client id of its slot.
const QString& scopeMarker()
{
    static const QString marker = QStringLiteral("::a::");
    return marker;
}

} // namespace

QString scopedKey(const QString& name, const QString& clientId, const QString& legacyClientId)
{
    return clientId == legacyClientId ? name : name + slotSuffix(clientId);
}

QString slotSuffix(const QString& clientId)
{
    return scopeMarker() + clientId;
}

QString unscopedName(const QString& storedName)
{
    const auto cut = storedName.indexOf(scopeMarker());
    return cut < 0 ? storedName : storedName.left(cut);
}

} // namespace orbvane
