/*
 * Turns clicks on the slot buttons into saved screenshots. A tap arms a one-shot timer; a double
 * tap cancels it and starts the long capture instead. Both hide panels, wait kCaptureDelayMs and
 * then run a detached coroutine that grabs the screen. The long one repeats longStep, which
 * collects pieces and scrolls until finishLong stitches them; _busy, _pieces and _previous belong
 * to that single run. Coroutines here can outlast the controller, so they check a guarded pointer
 * after waiting.
 */
#include "runner/overlays/screenshot_overlay_controller.h"

#include "channel/method_channel.h"
#include "core/diagnostics/error_reporter.h"
#include "core/util/timer_source.h"
#include "runner/call_for_answer.h"
#include "runner/overlays/capture_files.h"
#include "runner/overlays/floating_overlays.h"
#include "runner/overlays/overlay_environment.h"
#include "runner/overlays/overlay_target_reader.h"
#include "runner/overlays/screenshot_overlay_button.h"

#include <QPointer>

#include <algorithm>

namespace orbvane {

ScreenshotOverlayController::ScreenshotOverlayController(MethodChannel& channel, const OverlayEnvironment& environment,
                                                         QObject* parent)
    : OverlayTargetHost(environment, {.prefix = QStringLiteral("shot_"), .rightMargin = 16, .offset = 120}, parent),
      _channel(channel)
{
}

ScreenshotOverlayController::~ScreenshotOverlayController() = default;

std::optional<OverlayTarget> ScreenshotOverlayController::readTarget(const QVariantMap& map) const
{
    const auto n = OverlayTargetReader::integer(map, QStringLiteral("n"));
    // A capture never writes outside the slot's own folder.
    const QString path = OverlayTargetReader::folder(map, QStringLiteral("path"));
    if (!n || path.isEmpty())
        return std::nullopt;
    OverlayTarget target;
    target.n = *n;
    target.path = path;
    target.clientId = OverlayTargetReader::text(map, QStringLiteral("clientId"));
    return target;
}

RoundOverlayButton* ScreenshotOverlayController::makeButton(const std::shared_ptr<OverlayTarget>& target)
{
    auto* button = new ScreenshotOverlayButton(environment(), placement().prefix + target->clientId,
                                               ScreenshotOverlayButton::Glyph::frame);
    button->setBadge(badgeFor(*target));
    // The button holds these callbacks, so each one checks the guarded pointer before using the
    // controller, and shares ownership of the target.
    QPointer<ScreenshotOverlayController> self(this);
    button->actions().onTap = [self, target] {
        if (self)
            self->tapped(target);
    };
    button->actions().onDoubleTap = [self, target] {
        if (self)
            self->doubleTapped(target);
    };
    button->actions().onLongPress = [self, target] {
        if (self)
            self->toggleRecording(target);
    };
    return button;
}

// A new tap replaces the waiting handle and so cancels its capture: of two quick taps on different
// slots, only the later one is taken.
void ScreenshotOverlayController::tapped(const std::shared_ptr<OverlayTarget>& target)
{
    // The spent handle stays until the next click replaces it: never
    // dropped from inside its own callback.
    _pendingTap =
        environment().timers->oneShot(environment().doubleClickIntervalMs(), [this, target] { capture(target); });
}

void ScreenshotOverlayController::doubleTapped(const std::shared_ptr<OverlayTarget>& target)
{
    // The first release of the double click already ran tapped; without this its plain capture
    // would follow as well.
    _pendingTap.reset();
    captureLong(target);
}

void ScreenshotOverlayController::afterApply()
{
    // A newly made button starts out not recording, so the red mark is set again after an apply.
    markRecording(_recordingClientId);
}

void ScreenshotOverlayController::later(int delayMs, std::function<void()> work)
{
    // The handles die with the controller, and the work with them. Spent
    // ones are dropped when a capture starts (never from inside a timer's
    // own callback).
    _pending.push_back(environment().timers->oneShot(delayMs, std::move(work)));
}

QCoro::Task<bool> ScreenshotOverlayController::grabAndSave(QString path)
{
    QPointer<ScreenshotOverlayController> self(this);
    auto grabbing = grab();
    const QImage image = co_await std::move(grabbing);
    // The path lives in the coroutine frame, but environment() needs the controller, which may be
    // gone after the wait.
    if (!self)
        co_return false;
    co_return CaptureFiles::saveJpeg(image, path, environment().now()).has_value();
}

QCoro::Task<QImage> ScreenshotOverlayController::grab() const
{
    if (!environment().grabScreen)
        co_return QImage();
    auto grabbing = environment().grabScreen();
    co_return co_await std::move(grabbing);
}

QCoro::Task<void> ScreenshotOverlayController::saveAndShowAgain(QString path, bool external)
{
    QPointer<ScreenshotOverlayController> self(this);
    auto saving = grabAndSave(path);
    const bool saved = co_await std::move(saving);
    if (!self)
        co_return;
    // Each branch undoes what its caller hid, and this runs after a failed save too.
    if (external) {
        FloatingOverlays::shared().setAllVisible(true);
    } else {
        setOverlayPanelsVisible(true);
        FloatingOverlays::shared().setAllVisible(true, this);
    }
    if (!saved && environment().alert)
        environment().alert(OverlayAlert::Kind::screenRecording);
}

void ScreenshotOverlayController::dropSpentTimers()
{
    std::erase_if(_pending, [](const auto& handle) { return !handle->isActive(); });
}

void ScreenshotOverlayController::capture(const std::shared_ptr<OverlayTarget>& target)
{
    // When called from _pendingTap's callback, this touches only _pending, so the running handle
    // survives.
    dropSpentTimers();
    setOverlayPanelsVisible(false);
    FloatingOverlays::shared().setAllVisible(false, this);
    // Copied now, so a change to the shared target during the delay does not redirect this shot.
    const QString path = target->path;
    later(kCaptureDelayMs, [this, path] { ErrorReporter::runDetached(saveAndShowAgain(path, false)); });
}

void ScreenshotOverlayController::captureExternal(const QString& path)
{
    // This path did not pass through readTarget, so it is checked here.
    if (!OverlayTargetReader::isSafeFolder(path))
        return;
    dropSpentTimers();
    FloatingOverlays::shared().setAllVisible(false);
    later(kCaptureDelayMs, [this, path] { ErrorReporter::runDetached(saveAndShowAgain(path, true)); });
}

void ScreenshotOverlayController::captureLong(const std::shared_ptr<OverlayTarget>& target)
{
    if (_busy)
        return;
    // Tested before anything is hidden, so this early return leaves the panels as they are.
    if (!environment().canScroll || !environment().canScroll()) {
        if (environment().alert)
            environment().alert(OverlayAlert::Kind::accessibility);
        return;
    }
    _busy = true;
    dropSpentTimers();
    setOverlayPanelsVisible(false);
    _pieces.clear();
    _previous.clear();
    const QString path = target->path;
    later(kCaptureDelayMs, [this, path] { ErrorReporter::runDetached(longStep(0, path)); });
}

QCoro::Task<void> ScreenshotOverlayController::longStep(int step, QString path)
{
    qint64 rows = 0;
    for (const QImage& piece : _pieces)
        rows += piece.height();
    // Checked before the grab, so the total can pass kMaxRows by less than one screen: 13 full
    // grabs of 2160 rows make 28080, the next makes 30240 and ends the run.
    if (step >= kMaxGrabs || rows >= kMaxRows) {
        finishLong(path);
        co_return;
    }
    QPointer<ScreenshotOverlayController> self(this);
    auto grabbing = this->grab();
    const QImage grab = co_await std::move(grabbing);
    if (!self)
        co_return;
    // The pieces gathered so far are still stitched; finishLong alerts only when there are none.
    if (grab.isNull()) {
        finishLong(path);
        co_return;
    }
    LongShotImages::Signature signature = LongShotImages::rowSignatures(grab);
    if (!_previous.empty()) {
        // An unchanged screen means the last scroll moved nothing, which is taken as the end of
        // the page.
        if (LongShotImages::sameScreen(_previous, signature)) {
            finishLong(path);
            co_return;
        }
        const int start = LongShotImages::newContentStart(_previous, signature);
        // A start inside the grab cuts off rows already kept; 0, a negative value or the full
        // height keeps the whole grab.
        if (start > 0 && start < grab.height()) {
            const QImage cropped = LongShotImages::crop(grab, start);
            if (!cropped.isNull())
                _pieces.push_back(cropped);
        } else {
            _pieces.push_back(grab);
        }
    } else {
        _pieces.push_back(grab);
    }
    // The signature covers the whole grab, not the cropped piece, since the next grab is compared
    // as a whole screen.
    _previous = std::move(signature);
    if (environment().scrollDown)
        environment().scrollDown();
    later(kScrollDelayMs, [this, step, path] { ErrorReporter::runDetached(longStep(step + 1, path)); });
}

void ScreenshotOverlayController::finishLong(const QString& path)
{
    setOverlayPanelsVisible(true);
    _busy = false;
    const std::vector<QImage> pieces = std::move(_pieces);
    _pieces.clear();
    _previous.clear();
    // Only a null first grab leaves no pieces, as step 0 otherwise keeps its whole grab.
    if (pieces.empty()) {
        if (environment().alert)
            environment().alert(OverlayAlert::Kind::screenRecording);
        return;
    }
    // A failed stitch or write shows nothing.
    CaptureFiles::saveJpeg(LongShotImages::stitch(pieces), path, environment().now());
}

void ScreenshotOverlayController::toggleRecording(const std::shared_ptr<OverlayTarget>& target)
{
    QPointer<ScreenshotOverlayController> self(this);
    const QString clientId = target->clientId;
    callForAnswer(_channel, QStringLiteral("recordToggle"), QVariantMap{{QStringLiteral("clientId"), clientId}},
                  [self, clientId](const QVariant& answer) {
                      if (!self)
                          return;
                      // An answer that is not a bool counts as not recording, which clears the
                      // mark and shows the panels.
                      const bool recording = answer.typeId() == QMetaType::Bool && answer.toBool();
                      if (recording)
                          self->_recordingClientId = clientId;
                      else
                          self->_recordingClientId.reset();
                      // Passing self leaves this host out, so the red button stays on screen to
                      // stop the recording.
                      FloatingOverlays::shared().setAllVisible(!recording, self);
                      self->markRecording(self->_recordingClientId);
                  });
}

} // namespace orbvane
