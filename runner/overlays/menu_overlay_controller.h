#pragma once

#include "runner/overlays/overlay_target_host.h"
#include "runner/tray_controller.h"

#include <QMenu>

#include <memory>

namespace orbvane {

class ChannelMessenger;
class MethodChannel;

// What the VPN and remote-access overlays share: their own "orbvane/tray"
// channel to the app, the window raise of their "open" items, a menu per
// slot (a long press or right click), their colours, and showing the last
// list again when the app enables them without one.
class MenuOverlayController : public OverlayTargetHost {
    Q_OBJECT
public:
    static const QColor kGreen;
    static const QColor kBlue;
    // Menu titles of a switch that is on or off.
    static const QColor kMenuOn;
    static const QColor kMenuOff;

    // The slot's menu (none without a button); remembers the slot as the
    // menu's. The caller pops it up.
    std::unique_ptr<QMenu> buildMenu(const std::shared_ptr<OverlayTarget>& slot);
    const std::shared_ptr<OverlayTarget>& menuSlot() const { return _menuSlot; }

protected:
    MenuOverlayController(ChannelMessenger& messenger, const OverlayEnvironment& environment, Placement placement,
                          TrayController::RaiseWindow raiseWindow, QObject* parent);
    ~MenuOverlayController() override;

    bool showsOnVisible() const override { return true; }
    bool reshowsOnEmptyList() const override { return true; }

    // The items of the slot's menu.
    virtual void fillMenu(QMenu& menu, const OverlayTarget& slot) = 0;

    // Fills in the click (`tapMethod` with the slot's client id) and the
    // menu of a new button.
    void bindButton(RoundOverlayButton& button, const std::shared_ptr<OverlayTarget>& slot, const QString& tapMethod);
    // `method` with {"clientId": the menu's slot, or empty without one}.
    void sendForMenuSlot(const QString& method);
    void send(const QString& method);
    // Brings the main window forward; the app gets "forceRedraw".
    void raiseWindow();

private:
    std::unique_ptr<MethodChannel> _channel;
    TrayController::RaiseWindow _raiseWindow;
    std::shared_ptr<OverlayTarget> _menuSlot;
};

} // namespace orbvane
