/*
 * Keeps weak pointers to the floating-button hosts and passes one show or hide order on to those
 * still alive.
 */
#include "runner/overlays/floating_overlays.h"

#include <algorithm>

namespace orbvane {

FloatingOverlays& FloatingOverlays::shared()
{
    static FloatingOverlays registry;
    return registry;
}

void FloatingOverlays::registerHost(FloatingOverlayHost* host)
{
    std::erase_if(_hosts, [](const QPointer<FloatingOverlayHost>& entry) { return entry.isNull(); });
    // Null is ignored, and a host registered twice would otherwise get every order twice.
    if (!host || std::ranges::any_of(_hosts, [host](const auto& entry) { return entry.data() == host; }))
        return;
    _hosts.emplace_back(host);
}

void FloatingOverlays::setAllVisible(bool visible, const FloatingOverlayHost* except) const
{
    // A copy: a host may register another while it orders its panels.
    const auto hosts = _hosts;
    for (const QPointer<FloatingOverlayHost>& host : hosts) {
        // Tested at each step, since an earlier host's order may have destroyed this one.
        if (host && host.data() != except)
            host->setOverlayPanelsVisible(visible);
    }
}

} // namespace orbvane
