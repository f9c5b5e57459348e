#pragma once

#include "core/util/app_error.h"

namespace orbvane {

// No helper daemon answers and the runner has no helper bundle to install
// one from: the tunnel cannot start on this machine until one is made.
// Nothing was stored.
class VpnHelperMissing : public AppError {
public:
    // The runner's platform error code for it.
    static constexpr const char* kPlatformCode = "no_helper_bundle";

    VpnHelperMissing();
};

} // namespace orbvane
