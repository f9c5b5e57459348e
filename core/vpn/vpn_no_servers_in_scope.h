#pragma once

#include "core/util/app_error.h"

namespace orbvane {

// An automatic or group choice found no server it may use.
class VpnNoServersInScope : public AppError {
public:
    VpnNoServersInScope();
};

} // namespace orbvane
