#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace orbvane {

// The tunnel's state as the app sees it. Not persisted.
enum class VpnState { disconnected, connecting, connected, paused, error };

// The names in declaration order: "disconnected", "connecting", ...
const QStringList& enumNames(VpnState);
// "VpnState." + the name.
QString toString(VpnState state);

// The runner's status word: "connecting", "connected", "paused" and "error"
// (exactly, case matters) name their state; any other word, and anything
// that is not a word, reads as disconnected.
VpnState vpnStateFromWord(const QVariant& word);

} // namespace orbvane
