#pragma once

#include "runner/overlays/overlay_target_host.h"
#include "runner/tray_controller.h"

#include <QMenu>

#include <memory>

namespace orbvane {

class ChannelMessenger;
class MethodChannel;

// The remote-access overlay: one globe per account slot, green while the
// slot's file server runs. A click asks the app to start or stop it
// ("fsToggle" on "orbvane/tray"); a long press or right click opens its
// menu (open the application, local access, internet access). The app
// feeds its per-account remote buttons through the folder launcher and
// only refreshes this overlay, which therefore stays empty unless a list
// is sent.
class RemoteOverlayController : public OverlayTargetHost {
    Q_OBJECT
public:
    static const QColor kRunning;
    static const QColor kStopped;
    static const QColor kMenuOn;
    static const QColor kMenuOff;

    RemoteOverlayController(ChannelMessenger& messenger, const OverlayEnvironment& environment,
                            TrayController::RaiseWindow raiseWindow, QObject* parent = nullptr);
    ~RemoteOverlayController() override;

    // Recolours the buttons from the flags of the last list (queued).
    void refresh();

    std::unique_ptr<QMenu> buildMenu(const std::shared_ptr<OverlayTarget>& slot);
    const std::shared_ptr<OverlayTarget>& menuSlot() const { return _menuSlot; }

protected:
    std::optional<OverlayTarget> readTarget(const QVariantMap& map) const override;
    RoundOverlayButton* makeButton(const std::shared_ptr<OverlayTarget>& target) override;
    bool showsOnVisible() const override { return true; }
    bool reshowsOnEmptyList() const override { return true; }

private:
    // Brings the window forward ("forceRedraw"), then sends `method` for
    // the menu's slot.
    void raiseThenSend(const QString& method);

    std::unique_ptr<MethodChannel> _channel;
    TrayController::RaiseWindow _raiseWindow;
    std::shared_ptr<OverlayTarget> _menuSlot;
};

} // namespace orbvane
