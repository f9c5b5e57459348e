#pragma once

#include <QString>

namespace orbvane {

// What a slot does when the relay stops seeing its device, in rising order.
enum class RelayHealStep { none, reconnect, restartAgent, restartApp };

// "reconnect", "restartAgent", ...
QString relayHealStepName(RelayHealStep step);
// "RelayHealStep." + the name.
QString toString(RelayHealStep step);

} // namespace orbvane
