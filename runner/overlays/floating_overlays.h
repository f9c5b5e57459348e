#pragma once

#include "runner/overlays/floating_overlay_host.h"

#include <QPointer>

#include <vector>

namespace orbvane {

// The registry of every floating-button controller of the process, so a
// screen capture can clear the screen of all panels and bring them back.
// Hosts are held weakly; entries of hosts that are gone are skipped while
// walking and dropped at the next registration. Main thread only.
class FloatingOverlays {
public:
    static FloatingOverlays& shared();

    // Adds the host once; drops the entries of hosts that are gone first.
    void registerHost(FloatingOverlayHost* host);

    // Orders every live host's panels in or out, in registration order,
    // skipping `except` (a capture orders its own panels itself). Nothing
    // is remembered between the two: a host whose panels were already out
    // is ordered front as well.
    void setAllVisible(bool visible, const FloatingOverlayHost* except = nullptr) const;

    // The entries as they stand, gone hosts included (as null).
    const std::vector<QPointer<FloatingOverlayHost>>& hosts() const { return _hosts; }

private:
    std::vector<QPointer<FloatingOverlayHost>> _hosts;
};

} // namespace orbvane
