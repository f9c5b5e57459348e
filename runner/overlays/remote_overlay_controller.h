#pragma once

#include "runner/overlays/menu_overlay_controller.h"

namespace orbvane {

// The remote-access overlay: one globe per account slot, green while the
// slot's file server runs. A click asks the app to start or stop it
// ("fsToggle" on "orbvane/tray"); a long press or right click opens its
// menu (open the application, local access, internet access). The app
// feeds its per-account remote buttons through the folder launcher and
// only refreshes this overlay, which therefore stays empty unless a list
// is sent.
class RemoteOverlayController : public MenuOverlayController {
    Q_OBJECT
public:
    RemoteOverlayController(ChannelMessenger& messenger, const OverlayEnvironment& environment,
                            TrayController::RaiseWindow raiseWindow, QObject* parent = nullptr);
    ~RemoteOverlayController() override;

    // Recolours the buttons from the flags of the last list (queued).
    void refresh();

protected:
    std::optional<OverlayTarget> readTarget(const QVariantMap& map) const override;
    RoundOverlayButton* makeButton(const std::shared_ptr<OverlayTarget>& target) override;
    void fillMenu(QMenu& menu, const OverlayTarget& slot) override;
};

} // namespace orbvane
