#pragma once

#include "runner/overlays/overlay_target_host.h"
#include "runner/tray_controller.h"

#include <QMenu>

#include <memory>

namespace orbvane {

class ChannelMessenger;
class MethodChannel;

// The VPN overlay: one button per account slot whose VPN floating button is
// on. The owner slot's disc follows the tunnel status (green connected,
// orange connecting, blue otherwise); the others stay blue. A click asks
// the app to connect or disconnect that slot ("toggle" on "orbvane/tray");
// a long press or right click opens its menu.
class OverlayController : public OverlayTargetHost {
    Q_OBJECT
public:
    static const QColor kConnected;
    static const QColor kIdle;
    static const QColor kMenuOn;
    static const QColor kMenuOff;

    OverlayController(ChannelMessenger& messenger, const OverlayEnvironment& environment,
                      TrayController::RaiseWindow raiseWindow, QObject* parent = nullptr);
    ~OverlayController() override;

    // Any thread; stored and applied on this object's thread.
    void setStatus(const QString& status);
    const QString& lastStatus() const { return _lastStatus; }
    static QColor discColour(const QString& status, bool owner);

    // The slot's menu (none without a button); remembers the slot as the
    // menu's. The caller pops it up.
    std::unique_ptr<QMenu> buildMenu(const std::shared_ptr<OverlayTarget>& slot);
    const std::shared_ptr<OverlayTarget>& menuSlot() const { return _menuSlot; }

protected:
    std::optional<OverlayTarget> readTarget(const QVariantMap& map) const override;
    RoundOverlayButton* makeButton(const std::shared_ptr<OverlayTarget>& target) override;
    bool showsOnVisible() const override { return true; }
    bool reshowsOnEmptyList() const override { return true; }

private:
    void showMenu(const std::shared_ptr<OverlayTarget>& slot);

    std::unique_ptr<MethodChannel> _channel;
    TrayController::RaiseWindow _raiseWindow;
    QString _lastStatus = QStringLiteral("disconnected");
    std::shared_ptr<OverlayTarget> _menuSlot;
};

} // namespace orbvane
