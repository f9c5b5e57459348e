#pragma once

#include "runner/overlays/overlay_target_host.h"
#include "runner/overlays/screenshot_overlay_button.h"

#include <functional>

namespace orbvane {

class MethodChannel;

// The folder launcher: one button per slot; a press unfolds a row of five
// capture sub-buttons beside it (clipboard to notes, screenshot into the
// slot's "#notes", voice note, photo, screen recording), 50 px apart
// upward, or downward when the launcher sits less than 290 px below the top
// of the screen. A press on a sub-button acts and folds the row. The
// screenshot is the runner's own (onScreenshot); the others ask the app on
// "orbvane/vpn". Sub-buttons have no identifier: their places are never
// stored (their window titles still name them for tools).
class FolderLauncherOverlayController : public OverlayTargetHost {
    Q_OBJECT
public:
    static constexpr int kRowSpan = 250;

    struct SubButton {
        ScreenshotOverlayButton::Glyph glyph;
        QString name;
    };
    // The row, nearest first.
    static const std::vector<SubButton>& row();

    // `channel` ("orbvane/vpn") outlives the controller.
    FolderLauncherOverlayController(MethodChannel& channel, const OverlayEnvironment& environment,
                                    QObject* parent = nullptr);
    ~FolderLauncherOverlayController() override;

    void setOnScreenshot(std::function<void(const QString& path)> onScreenshot);

    void expand(const std::shared_ptr<OverlayTarget>& target);
    void collapse(OverlayTarget& target);
    // Runs the i-th sub-button's action for the target (0: clipboard …
    // 4: record).
    void runSubButton(int index, const OverlayTarget& target);

protected:
    std::optional<OverlayTarget> readTarget(const QVariantMap& map) const override;
    RoundOverlayButton* makeButton(const std::shared_ptr<OverlayTarget>& target) override;
    void hide() override;

private:
    MethodChannel& _channel;
    std::function<void(const QString&)> _onScreenshot;
};

} // namespace orbvane
