#pragma once

#include "core/util/app_error.h"

namespace orbvane {

// The running tunnel belongs to another account slot; the screen offers to
// hand it over.
class VpnOwnedByOtherAccount : public AppError {
public:
    explicit VpnOwnedByOtherAccount(QString ownerSlot);

    // The client id of the slot that owns the tunnel.
    const QString& ownerSlot() const { return _ownerSlot; }

private:
    QString _ownerSlot;
};

} // namespace orbvane
