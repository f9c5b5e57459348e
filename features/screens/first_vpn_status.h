#pragma once

#include "core/vpn/vpn_state.h"

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace orbvane {

class VpnStatusNotifier;

// The tunnel's state once the app has heard it from the runner (its answer
// to "getStatus" or an event): at once when it already has, else the first
// report within LIMIT; none when none came in time. A screen driven from a
// script waits for it before it is drawn or acted on, so what it shows does
// not depend on how fast the runner answered.
QCoro::Task<std::optional<VpnState>> firstVpnStatus(VpnStatusNotifier& status, std::chrono::milliseconds limit);

} // namespace orbvane
