#pragma once

#include "features/tray/tray_hooks.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace orbvane {

class AppContainer;
class OverlayActions;

// Carries out the calls of the runner's status-bar item, its floating
// buttons and its bridge to the sibling tray app on "orbvane/tray" and
// "orbvane/vpn": connect or disconnect the VPN, change or repair the
// server, switch a slot's file server or its remote access, make a slot
// active, open the file manager, capture notes, photos, voice and screen
// recordings, and publish the slots' state for the sibling tray.
//
// Every call is answered; a method it does not know gets null. Arguments
// are a map or nothing: another shape, or a "clientId" or "target" that is
// not text, is a type error (an error reply where the method passes
// failures on). An empty "clientId" stands for the active slot. A locked
// app still answers: the runner's buttons keep working behind the lock
// screen, as the tray's own menu does.
//
// The root view makes one for the whole run. start() installs the handler
// and follows the active slot, its file server and the VPN status,
// pushing the VPN ownership and the tray state after each change has
// settled. Lives on the event loop.
class TrayBridge : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kTrayChannel = "orbvane/tray";

    TrayBridge(AppContainer& app, ShellLookup shell, TrayHooks hooks = {}, QObject* parent = nullptr);
    ~TrayBridge() override;

    // Installs handle() on both channels, starts listening and pushes the
    // ownership and the tray state once.
    void start();
    QCoro::Task<QVariant> handle(QString method, QVariant arguments);

    // "setTallowickTray" with every slot (the active one's file-server
    // fields live) and the VPN status; not awaited.
    void pushTraySlots();
    // "setVpnOwnedByOther" when the flag differs from the last one sent; a
    // failed call is forgotten, so the next push sends again.
    void pushVpnOwnership();
    // A stored VPN owner that is not the active slot.
    bool vpnOwnedByOther() const;
    // Every top-level window is drawn again at once.
    static void forceRedraw();

private:
    using Entry = QCoro::Task<QVariant> (TrayBridge::*)(QVariant arguments);
    struct Route {
        const char* method;
        Entry run;
    };
    static const Route kRoutes[];

    QCoro::Task<QVariant> trayQuery(QVariant arguments);
    QCoro::Task<QVariant> redraw(QVariant arguments);
    QCoro::Task<QVariant> activateSlot(QVariant arguments);
    QCoro::Task<QVariant> toggle(QVariant arguments);
    QCoro::Task<QVariant> changeServer(QVariant arguments);
    QCoro::Task<QVariant> repair(QVariant arguments);
    QCoro::Task<QVariant> fsToggle(QVariant arguments);
    QCoro::Task<QVariant> remoteToggle(QVariant arguments);
    QCoro::Task<QVariant> recordToggle(QVariant arguments);
    QCoro::Task<QVariant> screenshotCapture(QVariant arguments);
    QCoro::Task<QVariant> notesFromClipboard(QVariant arguments);
    QCoro::Task<QVariant> textNote(QVariant arguments);
    QCoro::Task<QVariant> voiceToggle(QVariant arguments);
    QCoro::Task<QVariant> overlayAction(QVariant arguments);
    QCoro::Task<QVariant> photoAction(QVariant arguments);

    // The text under "clientId" / "target"; empty when absent. Throw
    // PlatformException("TypeError") for another shape.
    static QString slotOf(const QVariant& arguments);
    static QString targetOf(const QVariant& arguments);
    OverlayActions actions(bool background) const;
    void lockApp();
    QCoro::Task<void> makeActive(QString slot);
    QCoro::Task<void> toggleVpn();
    void goToFolder();
    QCoro::Task<void> refreshSlotButtons();
    QCoro::Task<void> photoSteps(QString slot, bool openedApp, bool fromOverlay);
    void returnToPreviousApp(bool openedApp);
    void followActiveFileServer();
    QCoro::Task<void> sendOwnership(bool value);

    AppContainer& _app;
    ShellLookup _shell;
    TrayHooks _hooks;
    std::optional<bool> _ownershipSent;
    QMetaObject::Connection _fileServerWatch;
    bool _started = false;
};

} // namespace orbvane
