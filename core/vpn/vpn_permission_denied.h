#pragma once

#include "core/util/app_error.h"

namespace orbvane {

// The runner did not allow the tunnel (prepare answered no); nothing was stored.
class VpnPermissionDenied : public AppError {
public:
    VpnPermissionDenied();
};

} // namespace orbvane
