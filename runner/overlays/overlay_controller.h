#pragma once

#include "runner/overlays/menu_overlay_controller.h"

namespace orbvane {

// The VPN overlay: one button per account slot whose VPN floating button is
// on. The owner slot's disc follows the tunnel status (green connected,
// orange connecting, blue otherwise); the others stay blue. A click asks
// the app to connect or disconnect that slot ("toggle" on "orbvane/tray");
// a long press or right click opens its menu.
class OverlayController : public MenuOverlayController {
    Q_OBJECT
public:
    OverlayController(ChannelMessenger& messenger, const OverlayEnvironment& environment,
                      TrayController::RaiseWindow raiseWindow, QObject* parent = nullptr);
    ~OverlayController() override;

    // Any thread; stored and applied on this object's thread.
    void setStatus(const QString& status);
    const QString& lastStatus() const { return _lastStatus; }
    static QColor discColour(const QString& status, bool owner);

protected:
    std::optional<OverlayTarget> readTarget(const QVariantMap& map) const override;
    RoundOverlayButton* makeButton(const std::shared_ptr<OverlayTarget>& target) override;
    void fillMenu(QMenu& menu, const OverlayTarget& slot) override;

private:
    QString _lastStatus = QStringLiteral("disconnected");
};

} // namespace orbvane
