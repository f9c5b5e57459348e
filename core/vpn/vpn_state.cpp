/*
 * Turns tunnel states into names and status words into states through one shared list of names.
 */
#include "core/vpn/vpn_state.h"

namespace orbvane {

const QStringList& enumNames(VpnState)
{
    // The order must match the VpnState declaration, since a position here is cast to and from the
    // enum: "paused" at index 3 is VpnState(3).
    static const QStringList names{QStringLiteral("disconnected"), QStringLiteral("connecting"),
                                   QStringLiteral("connected"), QStringLiteral("paused"), QStringLiteral("error")};
    return names;
}

QString toString(VpnState state)
{
    return QStringLiteral("VpnState.") + enumNames(state).at(int(state));
}

VpnState vpnStateFromWord(const QVariant& word)
{
    if (word.metaType().id() != QMetaType::QString)
        return VpnState::disconnected;
    const qsizetype index = enumNames(VpnState::disconnected).indexOf(word.toString());
    return index < 0 ? VpnState::disconnected : VpnState(index);
}

} // namespace orbvane
