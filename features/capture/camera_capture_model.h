#pragma once

#include "core/util/value_notifier.h"
#include "l10n/app_localizations.h"

#include <QStringList>

#include <QCoroTask>

#include <memory>

namespace orbvane {

class CameraDevice;
class CaptureTempFolder;
class TimerHandle;
class TimerSource;

// What the camera page shows.
struct CameraCaptureView {
    QString title{};
    bool ready = false;
    bool videoMode = false;
    bool busy = false;
    bool recording = false;
    // "m:ss" with uncapped minutes, shown while recording.
    QString elapsed{};
    // "🖼 N"; empty while nothing was captured.
    QString count{};
    QString modeTooltip{};
    QString done{};
    friend bool operator==(const CameraCaptureView&, const CameraCaptureView&) = default;
};

// The camera page's logic: photos and videos into the run's private folder,
// in capture order; finish stops a running recording, lets the camera go
// and answers what was captured.
class CameraCaptureModel : public ValueNotifier<CameraCaptureView> {
    Q_OBJECT
public:
    static constexpr qint64 kTickMs = 1000;

    CameraCaptureModel(CameraDevice& camera, CaptureTempFolder& temp, TimerSource& timers, AppLocalizations texts,
                       QObject* parent = nullptr);
    ~CameraCaptureModel() override;

    // Photo ↔ video, only while idle.
    void switchMode();
    // A photo in photo mode, start or stop recording in video mode; nothing
    // while busy or before the camera is ready.
    QCoro::Task<void> shutter();
    // The captured files, in capture order.
    QCoro::Task<QStringList> finish();
    const QStringList& captured() const { return _captured; }

private:
    QCoro::Task<void> shoot();
    QCoro::Task<void> toggleRecord();
    void update(const std::function<void(CameraCaptureView&)>& change);

    CameraDevice& _camera;
    CaptureTempFolder& _temp;
    TimerSource& _timers;
    AppLocalizations _texts;
    std::unique_ptr<TimerHandle> _ticker;
    QString _videoPath;
    qint64 _seconds = 0;
    QStringList _captured;
};

} // namespace orbvane
