#pragma once

#include "runner/overlays/overlay_environment.h"
#include "runner/tray_controller.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace orbvane {

class CaptureOverlayController;
class ChannelMessenger;
class FolderLauncherOverlayController;
class MethodChannel;
class OverlayController;
class QtTimerSource;
class RemoteOverlayController;
class RunnerDefaults;
class ScreenshotOverlayController;

// Every floating-button controller of the runner, made once with the
// channels: the VPN and remote-access overlays talk to the app on
// "orbvane/tray", the capture overlays and the folder launcher on
// "orbvane/vpn". Routes the app's nine overlay setters to them.
class FloatingButtons {
public:
    struct Options {
        TrayController::RaiseWindow raiseWindow;
        // The desktop when none (tests put a fake one in; it must outlive
        // this object).
        const OverlayEnvironment* environment = nullptr;
    };

    // The setter methods the runner answers for the app.
    static const QStringList& setterMethods();

    // `vpnChannel` and `defaults` outlive this object.
    FloatingButtons(ChannelMessenger& messenger, MethodChannel& vpnChannel, RunnerDefaults& defaults, Options options);
    ~FloatingButtons();

    // One setter call; false for a method that is not one of them. The work
    // is queued: the call's answer goes out first.
    bool handle(const QString& method, const QVariant& arguments);
    void setStatus(const QString& status);

    OverlayController& vpn() const { return *_vpn; }
    RemoteOverlayController& remote() const { return *_remote; }
    ScreenshotOverlayController& screenshot() const { return *_screenshot; }
    CaptureOverlayController& photo() const { return *_photo; }
    CaptureOverlayController& notes() const { return *_notes; }
    CaptureOverlayController& textNote() const { return *_textNote; }
    CaptureOverlayController& voice() const { return *_voice; }
    FolderLauncherOverlayController& launcher() const { return *_launcher; }

private:
    std::unique_ptr<QtTimerSource> _timers;
    OverlayEnvironment _desktop;
    const OverlayEnvironment& _environment;
    std::unique_ptr<OverlayController> _vpn;
    std::unique_ptr<RemoteOverlayController> _remote;
    std::unique_ptr<ScreenshotOverlayController> _screenshot;
    std::unique_ptr<CaptureOverlayController> _photo;
    std::unique_ptr<CaptureOverlayController> _notes;
    std::unique_ptr<CaptureOverlayController> _textNote;
    std::unique_ptr<CaptureOverlayController> _voice;
    std::unique_ptr<FolderLauncherOverlayController> _launcher;
};

} // namespace orbvane
