#pragma once

#include <QColor>
#include <QMenu>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>

namespace orbvane {

class ChannelMessenger;
class MethodChannel;

// The application's item in the desktop's status area: a shield whose
// colour and tooltip follow the VPN status, a click that opens a small menu
// (connect or disconnect, open the window, quit), a double click that
// brings the main window forward and a right click that opens the menu at
// once. Hidden until the app asks for it. The menu's actions reach the app
// as calls on "orbvane/tray".
//
// Without a status-area host (no tray on this desktop) the item keeps its
// state and shows nothing; that is logged once.
class TrayController : public QObject {
    Q_OBJECT
public:
    // Brings the main window forward and sends "forceRedraw" on the given
    // channel.
    using RaiseWindow = std::function<void(MethodChannel& via)>;

    struct Options {
        RaiseWindow raiseWindow;
        // How long a click waits for a second one before the menu opens;
        // the desktop's double-click interval when empty.
        std::function<int()> doubleClickInterval;
    };

    static const QColor kGreen;
    static const QColor kOrange;
    static const QColor kRed;
    static const QColor kGrey;

    TrayController(ChannelMessenger& messenger, Options options, QObject* parent = nullptr);
    ~TrayController() override;

    // Takes effect after the current call, on the event loop.
    void setVisible(bool visible);
    // A status word of the daemon: "connected", "connecting" and "error"
    // are told apart, any other word counts as disconnected.
    void setStatus(const QString& status);
    void setOwnedByOther(bool value);

    // The item while it is shown.
    QSystemTrayIcon* item() const { return _item.get(); }
    // The menu while it is open.
    QMenu* openMenu() const { return _menu; }
    QColor colour() const;
    QString toolTip() const;

    // The shield on a transparent square of `size` pixels (18 at the
    // normal scale).
    static QPixmap shield(const QColor& colour, int size = 18);

    // The item's clicks, as the status area reports them.
    void onActivated(QSystemTrayIcon::ActivationReason reason);

private:
    void updateIcon();
    void showMenu();
    int doubleClickInterval() const;

    std::unique_ptr<MethodChannel> _trayChannel;
    Options _options;
    std::unique_ptr<QSystemTrayIcon> _item;
    QString _lastStatus = QStringLiteral("disconnected");
    bool _ownedByOther = false;
    QTimer _pendingMenu;
    QPointer<QMenu> _menu;
    bool _noHostLogged = false;
};

} // namespace orbvane
