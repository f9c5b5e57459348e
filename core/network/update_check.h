#pragma once

#include "core/network/update_info.h"

#include <QString>

#include <optional>

namespace orbvane {

// The update check's answer: whether a newer version is published, and
// which.
struct UpdateCheck {
    bool hasUpdate = false;
    std::optional<UpdateInfo> info;

    friend bool operator==(const UpdateCheck&, const UpdateCheck&) = default;

    static UpdateCheck noUpdate() { return {}; }
    QString toString() const;
};

} // namespace orbvane
