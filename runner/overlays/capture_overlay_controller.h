#pragma once

#include "runner/overlays/overlay_target_host.h"
#include "runner/overlays/screenshot_overlay_button.h"

#include <optional>

namespace orbvane {

class MethodChannel;

// The photo, notes, text-note and voice overlays: one button per slot,
// whose press only asks the app on "orbvane/vpn" to capture into the
// slot's folder. They differ in the values of their kind (identifier
// prefix, start height, picture, calls); the voice overlay also marks the
// slot whose voice note the app reports as recording.
class CaptureOverlayController : public OverlayTargetHost {
    Q_OBJECT
public:
    enum class Kind { photo, notes, textNote, voice };

    // `channel` ("orbvane/vpn") outlives the controller.
    CaptureOverlayController(Kind kind, MethodChannel& channel, const OverlayEnvironment& environment,
                             QObject* parent = nullptr);
    ~CaptureOverlayController() override;

    Kind kind() const { return _kind; }
    // The setter method of the kind ("setPhotoOverlay", …).
    static QString setterMethod(Kind kind);
    static ScreenshotOverlayButton::Glyph glyph(Kind kind);

    // Voice: the slot whose button shows the recording mark.
    const std::optional<QString>& recordingClientId() const { return _recordingClientId; }

    // The press of a slot's button: a tap (also the double tap), or a held
    // press.
    void tap(const OverlayTarget& target);
    void longPress(const OverlayTarget& target);

protected:
    std::optional<OverlayTarget> readTarget(const QVariantMap& map) const override;
    RoundOverlayButton* makeButton(const std::shared_ptr<OverlayTarget>& target) override;
    void afterApply() override;

private:
    void toggleVoice(const QString& clientId);

    Kind _kind;
    MethodChannel& _channel;
    std::optional<QString> _recordingClientId;
};

} // namespace orbvane
