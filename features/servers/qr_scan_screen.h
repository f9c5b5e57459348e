#pragma once

#include "features/account/qr_scan.h"
#include "features/screens/screen.h"

#include <memory>

class QLabel;
class QStackedWidget;

namespace orbvane {

class AppIconButton;
class QrFrameSource;
class QrPreview;
class QrScanModel;

// The QR scan page: pushed over any page, it shows the camera's picture
// under the aiming frame and pops with the first text it reads (none when
// left by Back). The torch button shows only where the camera has a torch,
// the switch button only where there is another camera. Without a usable
// camera the body says "Camera unavailable: " and the reason's code.
// Closing it releases the camera.
class QrScanScreen : public Screen {
    Q_OBJECT
public:
    // SOURCE: the camera unless another is given (still pictures in tests).
    QrScanScreen(const ScreenContext& context, std::unique_ptr<QrFrameSource> source = nullptr,
                 QWidget* parent = nullptr);
    ~QrScanScreen() override;

    // The scanner QrScan::scanQr opens: pushes this page over CONTEXT's
    // pages and answers the text it read.
    static QrScan::Scanner scanner(const ScreenContext& context);
    // The page for --open qr-scan.
    static QWidget* create(const ScreenContext& context);

    QrScanModel& model() { return *_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showState();

    std::unique_ptr<QrScanModel> _model;
    AppIconButton* _torch;
    AppIconButton* _switch;
    QStackedWidget* _body;
    QrPreview* _preview;
    QLabel* _error;
    bool _started = false;
    bool _popped = false;
};

} // namespace orbvane
