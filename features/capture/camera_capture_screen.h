#pragma once

#include "features/capture/camera_capture_model.h"

#include <QWidget>

namespace orbvane {

class AppBar;
class AppButton;
class AppIconButton;
class CameraDevice;
class CameraPreview;
class CaptureTempFolder;
class ShutterButton;
class ToneLabel;
struct ScreenContext;

// The camera page, pushed full-screen: the preview, and below it the count
// of captured files with the mode switch, the shutter and Done. Closing it
// any way (close, Done, back) finishes: it pops with the captured paths
// (a QStringList) in capture order.
class CameraCaptureScreen : public QWidget {
    Q_OBJECT
public:
    CameraCaptureScreen(const ScreenContext& context, CameraDevice& camera, CaptureTempFolder& temp,
                        QWidget* parent = nullptr);

    CameraCaptureModel& model() { return _model; }
    AppBar* bar() const { return _bar; }
    ShutterButton* shutter() const { return _shutter; }
    AppIconButton* modeSwitch() const { return _mode; }

    // Stops a running recording, lets the camera go and pops the list.
    QCoro::Task<void> finish();

private:
    void showState();

    const ScreenContext& _context;
    CameraCaptureModel _model;
    AppBar* _bar;
    CameraPreview* _preview;
    ToneLabel* _count;
    AppIconButton* _mode;
    ShutterButton* _shutter;
    AppButton* _done;
    bool _finishing = false;
};

} // namespace orbvane
