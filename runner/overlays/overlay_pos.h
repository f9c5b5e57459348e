#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariantList>

#include <nlohmann/json.hpp>

#include <optional>

class QWidget;

namespace orbvane {

class RunnerDefaults;

// The remembered places of the floating panels, their clamping to the
// screens, and the signature that lets a controller skip a target list
// that changes nothing.
//
// Places are Qt's top-left window origins, stored in the runner's own
// settings file under "orbvane_overlay_pos_" + the panel's identifier as
// [x, y]. Entries are never removed.
class OverlayPos {
public:
    static constexpr const char* kKeyPrefix = "orbvane_overlay_pos_";

    // "<accounts>|k=v,k=v;k=v…": per target its keys in ascending order,
    // texts as they are, integers in decimal; targets joined by ";".
    static QString signature(const QVariantList& targets, qint64 accounts);

    // Stores the window's origin under its identifier (its object name);
    // a window without one stores nothing.
    static void save(const QWidget* window, RunnerDefaults& defaults);
    static std::optional<QPoint> saved(const QString& id, const RunnerDefaults& defaults);
    // A stored value counts only as exactly two finite numbers within the
    // range of screen coordinates.
    static std::optional<QPoint> fromStored(const nlohmann::ordered_json& value);

    // Unchanged when the rectangle meets any of the available areas even by
    // one pixel; else pulled into the primary one's (`available[0]`), the
    // far bound winning on a screen smaller than the panel; unchanged when
    // there is no screen.
    static QPoint clamp(QPoint origin, QSize size, const QList<QRect>& available);
    // The same over the application's screens, the primary first.
    static QPoint clamp(QPoint origin, QSize size);
    // The primary screen's available area first, then the others'.
    static QList<QRect> availableAreas();
};

} // namespace orbvane
