#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace orbvane {

// The self-updater's progress as the runner reports it: status "idle",
// "downloading", "installing", "done" or "error", and a percentage.
struct UpdateState {
    qint64 pct = 0;
    QString status = QStringLiteral("idle");

    friend bool operator==(const UpdateState&, const UpdateState&) = default;

    // Keys "pct", "status".
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

} // namespace orbvane
