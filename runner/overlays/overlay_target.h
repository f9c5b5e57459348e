#pragma once

#include "runner/overlays/round_overlay_button.h"

#include <QPointer>
#include <QString>

#include <vector>

namespace orbvane {

// One floating button of a controller: an account slot, what the app told
// about it, and its panel while it is on screen. The controller owns it;
// a button's actions hold it strongly, so a press after a new list acts on
// the slot it was made for.
struct OverlayTarget {
    qint64 n = 0;
    QString clientId;
    // The slot's folder (screenshot and folder launcher).
    QString path;
    bool owner = false;   // VPN: this slot owns the tunnel
    bool running = false; // remote access: the slot's file server runs
    bool remote = false;  // remote access: reachable over the internet
    QPointer<RoundOverlayButton> panel;
    // Folder launcher: the open row's sub-buttons.
    std::vector<QPointer<RoundOverlayButton>> children;
    bool expanded = false;
};

} // namespace orbvane
