/*
 * Lays out the camera page and ties its widgets to the model. Taps go to the model, each model
 * change comes back through showState(), and camera frames bypass the model and go straight to the
 * preview. Done and the close button both end in finish(), which waits for the model to wind down
 * before popping the page with the captured paths.
 */
#include "features/capture/camera_capture_screen.h"

#include "core/diagnostics/error_reporter.h"
#include "features/capture/camera_device.h"
#include "features/capture/camera_preview.h"
#include "features/capture/shutter_button.h"
#include "features/container/app_container.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/tone_label.h"

#include <QBoxLayout>
#include <QPointer>

namespace orbvane {
namespace {

constexpr int kBarPadding = 16;

} // namespace

// _model is declared before the widgets in the class, and the initialisers below read their texts
// from its state, so that order must hold. The context is kept by reference and has to outlive the
// page.
CameraCaptureScreen::CameraCaptureScreen(const ScreenContext& context, CameraDevice& camera, CaptureTempFolder& temp,
                                         QWidget* parent)
    : QWidget(parent), _context(context), _model(camera, temp, context.container.timers(), context.texts),
      _bar(new AppBar(_model.state().title)), _preview(new CameraPreview),
      _count(new ToneLabel(QString(), TextRole::LabelLarge)),
      _mode(new AppIconButton(AppIcons::icon(AppIcons::Name::VideoCamera), _model.state().modeTooltip)),
      _shutter(new ShutterButton), _done(new AppButton(AppButton::Kind::Text, _model.state().done))
{
    setObjectName(QStringLiteral("cameraCapture"));
    _shutter->setAccessibleName(_model.state().title);
    _done->setAccessibleName(_model.state().done);
    _preview->setPlaceholder(context.texts.cameraNone());
    _preview->setAccessibleName(_model.state().title);
    auto* close = new AppIconButton(AppIcons::icon(AppIcons::Name::Close), context.texts.cameraDone());
    close->setObjectName(QStringLiteral("cameraClose"));
    _bar->addAction(close);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(kBarPadding, kBarPadding, kBarPadding, kBarPadding);
    auto* left = new QHBoxLayout;
    left->addWidget(_count);
    left->addWidget(_mode);
    left->addStretch(1);
    // Both sides get the same stretch in the row, which keeps the shutter near the middle while
    // the count on the left appears and grows.
    auto* right = new QHBoxLayout;
    right->addStretch(1);
    right->addWidget(_done);
    controls->addLayout(left, 1);
    controls->addWidget(_shutter);
    controls->addLayout(right, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_bar);
    column->addWidget(_preview, 1);
    column->addLayout(controls);

    connect(&camera, &CameraDevice::frame, _preview, &CameraPreview::showFrame);
    connect(_mode, &QAbstractButton::clicked, &_model, &CameraCaptureModel::switchMode);
    connect(_shutter, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(_model.shutter()); });
    connect(_done, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(finish()); });
    connect(close, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(finish()); });
    connect(&_model, &NotifierBase::changed, this, &CameraCaptureScreen::showState);
    // The model published its first view in its own constructor, before the connection above
    // existed, so the widgets are filled once by hand.
    showState();
}

void CameraCaptureScreen::showState()
{
    const CameraCaptureView& view = _model.state();
    _count->setText(view.count);
    _count->setVisible(!view.count.isEmpty());
    _mode->setIcon(AppIcons::icon(view.videoMode ? AppIcons::Name::Camera : AppIcons::Name::VideoCamera));
    _mode->setToolTip(view.modeTooltip);
    _mode->setAccessibleName(view.modeTooltip);
    // The shutter shows what a press does: camera in photo mode, video camera in idle video mode,
    // stop while recording. The mode button above shows the mode it leads to instead.
    const AppIcons::Name icon = !view.videoMode  ? AppIcons::Name::Camera
                                : view.recording ? AppIcons::Name::Stop
                                                 : AppIcons::Name::VideoCamera;
    _shutter->setLook(icon, view.recording, view.busy);
    _shutter->setEnabled(view.ready);
    // An empty text takes the badge away, so an elapsed time left over from the last recording is
    // not shown.
    _preview->setBadge(view.recording ? view.elapsed : QString());
}

QCoro::Task<void> CameraCaptureScreen::finish()
{
    // The flag is never cleared: a second tap while the first finish is still waiting returns here
    // and cannot pop twice.
    if (_finishing)
        co_return;
    _finishing = true;
    QPointer<CameraCaptureScreen> self(this);
    QCoro::Task<QStringList> finishing = _model.finish();
    const QStringList captured = co_await finishing;
    // The page may have been deleted or covered during the wait. Popping only when it is still on
    // top keeps the result from closing some other page.
    if (self && _context.pages.top() == self.data())
        _context.pages.pop(QVariant(captured));
}

} // namespace orbvane
