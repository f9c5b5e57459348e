#pragma once

#include "runner/overlays/long_shot_images.h"
#include "runner/overlays/overlay_target_host.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace orbvane {

class MethodChannel;
class TimerHandle;

// The screenshot overlay: one button per slot that has it on. A click
// saves a screenshot of the primary screen into the slot's "#notes" once
// the double-click interval has passed without a second click (the
// capture hides the button, so a second click would miss it); a double
// click a long (scrolling) screenshot, alone; holding it asks the app to
// start a screen recording ("recordToggle" on "orbvane/vpn"), and while
// that runs the button is red and a click stops it. Every capture takes
// all floating panels off the screen and brings them back.
class ScreenshotOverlayController : public OverlayTargetHost {
    Q_OBJECT
public:
    static constexpr int kCaptureDelayMs = 120;
    static constexpr int kScrollDelayMs = 600;
    static constexpr int kMaxGrabs = 20;
    static constexpr qint64 kMaxRows = 30000;

    // `channel` ("orbvane/vpn") outlives the controller.
    ScreenshotOverlayController(MethodChannel& channel, const OverlayEnvironment& environment,
                                QObject* parent = nullptr);
    ~ScreenshotOverlayController() override;

    void capture(const std::shared_ptr<OverlayTarget>& target);
    // For the folder launcher: every host's panels go, this one's too.
    // An empty folder, or one that is relative or has "..", does nothing.
    void captureExternal(const QString& path);
    void captureLong(const std::shared_ptr<OverlayTarget>& target);
    void toggleRecording(const std::shared_ptr<OverlayTarget>& target);

    // The screen into "<path>/#notes"; false when there was no image or the
    // write failed.
    QCoro::Task<bool> grabAndSave(QString path);

    bool busy() const { return _busy; }
    const std::optional<QString>& recordingClientId() const { return _recordingClientId; }

protected:
    std::optional<OverlayTarget> readTarget(const QVariantMap& map) const override;
    RoundOverlayButton* makeButton(const std::shared_ptr<OverlayTarget>& target) override;
    bool showsOnVisible() const override { return true; }
    void afterApply() override;

private:
    void dropSpentTimers();
    void tapped(const std::shared_ptr<OverlayTarget>& target);
    void doubleTapped(const std::shared_ptr<OverlayTarget>& target);
    void later(int delayMs, std::function<void()> work);
    QCoro::Task<QImage> grab() const;
    // Saves the screen, then brings the panels back (every host's for an
    // EXTERNAL capture, else this one's and the others').
    QCoro::Task<void> saveAndShowAgain(QString path, bool external);
    QCoro::Task<void> longStep(int step, QString path);
    void finishLong(const QString& path);

    MethodChannel& _channel;
    std::optional<QString> _recordingClientId;
    bool _busy = false;
    std::vector<QImage> _pieces;
    LongShotImages::Signature _previous;
    std::vector<std::unique_ptr<TimerHandle>> _pending;
    // A click's capture, waiting out the double-click interval.
    std::unique_ptr<TimerHandle> _pendingTap;
};

} // namespace orbvane
