/*
 * Owns the overlay controllers and passes the app's overlay calls to the right one. handle() picks
 * a controller by method name and gives it the argument map; a refresh and the status text take
 * their own paths. The controllers share one environment, either the caller's or the desktop one
 * built here. The launcher is also wired to the screenshot controller, so its frame button can
 * start a capture.
 */
#include "runner/overlays/floating_buttons.h"

#include "core/util/qt_timer_source.h"
#include "runner/overlays/capture_overlay_controller.h"
#include "runner/overlays/folder_launcher_overlay_controller.h"
#include "runner/overlays/overlay_controller.h"
#include "runner/overlays/remote_overlay_controller.h"
#include "runner/overlays/screenshot_overlay_controller.h"

namespace orbvane {

const QStringList& FloatingButtons::setterMethods()
{
    // Must stay in step with handle(): a name listed here but not matched there would return
    // false. Eight entries lead to a controller's setter, the ninth is the refresh.
    static const QStringList methods{
        QStringLiteral("setFloatingOverlay"),
        QStringLiteral("setRemoteFloatingOverlay"),
        QStringLiteral("refreshRemoteFloatingOverlay"),
        QStringLiteral("setScreenshotOverlay"),
        QStringLiteral("setPhotoOverlay"),
        QStringLiteral("setNotesOverlay"),
        QStringLiteral("setTextNoteOverlay"),
        QStringLiteral("setVoiceOverlay"),
        QStringLiteral("setFolderLauncherOverlay"),
    };
    return methods;
}

// Members are initialised in the order the class declares them, and that order matters: the timers
// feed the desktop environment, _environment may refer to _desktop, and the controllers are given
// _environment. Destruction runs the other way, so the controllers go before what they use.
FloatingButtons::FloatingButtons(ChannelMessenger& messenger, MethodChannel& vpnChannel, RunnerDefaults& defaults,
                                 Options options)
    : _timers(std::make_unique<QtTimerSource>()), _desktop(OverlayEnvironment::desktop(defaults, *_timers)),
      _environment(options.environment ? *options.environment : _desktop),
      _vpn(std::make_unique<OverlayController>(messenger, _environment, options.raiseWindow)),
      _remote(std::make_unique<RemoteOverlayController>(messenger, _environment, options.raiseWindow)),
      _screenshot(std::make_unique<ScreenshotOverlayController>(vpnChannel, _environment)),
      _photo(
          std::make_unique<CaptureOverlayController>(CaptureOverlayController::Kind::photo, vpnChannel, _environment)),
      _notes(
          std::make_unique<CaptureOverlayController>(CaptureOverlayController::Kind::notes, vpnChannel, _environment)),
      _textNote(std::make_unique<CaptureOverlayController>(CaptureOverlayController::Kind::textNote, vpnChannel,
                                                           _environment)),
      _voice(
          std::make_unique<CaptureOverlayController>(CaptureOverlayController::Kind::voice, vpnChannel, _environment)),
      _launcher(std::make_unique<FolderLauncherOverlayController>(vpnChannel, _environment))
{
    // The plain pointer stays valid for the launcher's whole life, as _launcher is declared after
    // _screenshot and destroyed before it.
    ScreenshotOverlayController* screenshot = _screenshot.get();
    _launcher->setOnScreenshot([screenshot](const QString& path) { screenshot->captureExternal(path); });
}

FloatingButtons::~FloatingButtons() = default;

bool FloatingButtons::handle(const QString& method, const QVariant& arguments)
{
    // Arguments of another type count as an empty map; the call is still routed and answered with
    // true.
    const QVariantMap map = arguments.typeId() == QMetaType::QVariantMap ? arguments.toMap() : QVariantMap();
    // Carries no targets to apply, so it returns before a host is looked for.
    if (method == QLatin1String("refreshRemoteFloatingOverlay")) {
        _remote->refresh();
        return true;
    }
    OverlayTargetHost* host = nullptr;
    if (method == QLatin1String("setFloatingOverlay"))
        host = _vpn.get();
    else if (method == QLatin1String("setRemoteFloatingOverlay"))
        host = _remote.get();
    else if (method == QLatin1String("setScreenshotOverlay"))
        host = _screenshot.get();
    else if (method == QLatin1String("setFolderLauncherOverlay"))
        host = _launcher.get();
    // The four capture setters are matched through setterMethod(), so "setNotesOverlay" passes the
    // tests above and is found at the second controller.
    for (CaptureOverlayController* capture : {_photo.get(), _notes.get(), _textNote.get(), _voice.get()}) {
        if (method == CaptureOverlayController::setterMethod(capture->kind()))
            host = capture;
    }
    if (!host)
        return false;
    host->applySetterCall(map);
    return true;
}

void FloatingButtons::setStatus(const QString& status)
{
    _vpn->setStatus(status);
}

} // namespace orbvane
