/*
 * Runs the photo and video modes of the camera page as a small state machine. After construction,
 * state changes go through update(), which copies the view, edits it, rebuilds the derived texts
 * and publishes the result. shutter() picks shoot() or toggleRecord() by mode; both take a path
 * from the temp folder and append it to _captured only once a non-empty file exists. finish() ends
 * a running recording through toggleRecord() first, so that video is in the list it returns.
 */
#include "features/capture/camera_capture_model.h"

#include "core/capture/capture_names.h"
#include "core/capture/capture_temp_folder.h"
#include "core/util/timer_source.h"
#include "features/capture/camera_device.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

namespace orbvane {

CameraCaptureModel::CameraCaptureModel(CameraDevice& camera, CaptureTempFolder& temp, TimerSource& timers,
                                       AppLocalizations texts, QObject* parent)
    : ValueNotifier<CameraCaptureView>({}, parent), _camera(camera), _temp(temp), _timers(timers),
      _texts(std::move(texts))
{
    publish(CameraCaptureView{.title = _texts.cameraTitle(),
                              .ready = _camera.isReady(),
                              .modeTooltip = _texts.cameraSwitch(),
                              .done = _texts.cameraDone()});
    // isReady() above covers a camera that was ready before this model existed, the signal one
    // that becomes ready later.
    connect(&_camera, &CameraDevice::ready, this, [this] { update([](CameraCaptureView& v) { v.ready = true; }); });
}

CameraCaptureModel::~CameraCaptureModel() = default;

void CameraCaptureModel::update(const std::function<void(CameraCaptureView&)>& change)
{
    CameraCaptureView view = state();
    change(view);
    // Rebuilt after the change ran, so a value set there for these two fields is overruled. Append
    // to _captured before calling update(), or the count lags: two files give "🖼 2".
    view.count = _captured.isEmpty() ? QString() : QStringLiteral("🖼 ") + QString::number(_captured.size());
    view.modeTooltip = view.videoMode ? _texts.cameraTitle() : _texts.cameraSwitch();
    publish(view);
}

void CameraCaptureModel::switchMode()
{
    if (state().recording || state().busy)
        return;
    update([](CameraCaptureView& v) { v.videoMode = !v.videoMode; });
}

QCoro::Task<void> CameraCaptureModel::shutter()
{
    if (state().busy || !state().ready)
        co_return;
    if (state().videoMode) {
        QCoro::Task<void> toggling = toggleRecord();
        co_await toggling;
    } else if (!state().recording) {
        QCoro::Task<void> shooting = shoot();
        co_await shooting;
    }
}

QCoro::Task<void> CameraCaptureModel::shoot()
{
    update([](CameraCaptureView& v) { v.busy = true; });
    try {
        const QString path = _temp.newFile(QStringLiteral("jpg"));
        if (!path.isEmpty()) {
            QCoro::Task<bool> taking = _camera.takePicture(path);
            const bool taken = co_await taking;
            // A picture counts only when the device reports success and the file has content;
            // otherwise the file is removed so no empty capture is left.
            if (taken && QFileInfo(path).size() > 0)
                _captured.append(path);
            else
                QFile::remove(path);
        }
    } catch (const std::exception&) {
        // The page stays as it was.
    }
    // Reached after a failed shot or an empty path too; while busy stays set, shutter() and
    // switchMode() do nothing.
    update([](CameraCaptureView& v) { v.busy = false; });
}

QCoro::Task<void> CameraCaptureModel::toggleRecord()
{
    if (state().recording) {
        _ticker.reset();
        // The started path is the fallback: it is kept when stopping throws or names no file, and
        // replaced when the device reports another one.
        QString path = _videoPath;
        try {
            QCoro::Task<std::optional<QString>> stopping = _camera.stopRecording();
            if (const std::optional<QString> written = co_await stopping; written && !written->isEmpty())
                path = *written;
        } catch (const std::exception&) {
            // Keep whatever was written under the started path.
        }
        if (QFileInfo(path).isFile() && QFileInfo(path).size() > 0)
            _captured.append(path);
        update([](CameraCaptureView& v) { v.recording = false; });
        co_return;
    }
    const QString path = _temp.newFile(QStringLiteral("mp4"));
    if (path.isEmpty())
        co_return;
    try {
        QCoro::Task<void> starting = _camera.startRecording(path);
        co_await starting;
    } catch (const std::exception&) {
        QFile::remove(path);
        co_return;
    }
    // Set only after the start succeeded, so a failed start leaves the state idle and the previous
    // path untouched.
    _videoPath = path;
    _seconds = 0;
    _ticker = _timers.periodic(kTickMs, [this] {
        ++_seconds;
        update([this](CameraCaptureView& v) { v.elapsed = formatElapsed(_seconds); });
    });
    update([](CameraCaptureView& v) {
        v.recording = true;
        v.elapsed = formatElapsed(0);
    });
}

QCoro::Task<QStringList> CameraCaptureModel::finish()
{
    if (state().recording) {
        QCoro::Task<void> stopping = toggleRecord();
        co_await stopping;
    }
    _ticker.reset();
    try {
        _camera.release();
    } catch (const std::exception&) {
        // Released or not, the page goes.
    }
    // A copy: g++ 12 moves a member named by co_return.
    co_return QStringList(_captured);
}

} // namespace orbvane
