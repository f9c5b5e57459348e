/*
 * Builds the scan page, wires it to its model and pops it with the result. Frames go from the
 * source straight to the preview as well as to the model; the buttons, the error page and the pop
 * follow the model's state, which showState() applies. The first show event starts the source, and
 * the scanner coroutine waits for the value that the pop hands back.
 */
#include "features/servers/qr_scan_screen.h"

#include "core/app/core_services.h"
#include "features/container/app_container.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/servers/camera_frame_source.h"
#include "features/servers/qr_preview.h"
#include "features/servers/qr_scan_model.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orbvane {

QrScanScreen::QrScanScreen(const ScreenContext& context, std::unique_ptr<QrFrameSource> source, QWidget* parent)
    : Screen(context, parent)
{
    setObjectName(QStringLiteral("qrScan"));
    const AppLocalizations& texts = context.texts;
    setWindowTitle(texts.serversQrTitle());
    if (!source)
        source = std::make_unique<CameraFrameSource>();
    _model = std::make_unique<QrScanModel>(std::move(source), context.container.core().executors(), texts);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new AppBar(texts.serversQrTitle(), this);
    _torch = new AppIconButton(AppIcons::icon(AppIcons::Name::FlashOff), texts.serversQrTorch(), bar);
    _torch->setObjectName(QStringLiteral("qrTorch"));
    _switch = new AppIconButton(AppIcons::icon(AppIcons::Name::CameraSwitch), texts.cameraSwitch(), bar);
    _switch->setObjectName(QStringLiteral("qrSwitchCamera"));
    bar->addAction(_torch);
    bar->addAction(_switch);
    column->addWidget(bar);

    _body = new QStackedWidget(this);
    _preview = new QrPreview(_body);
    _body->addWidget(_preview);
    auto* errorPage = new QWidget(_body);
    auto* errorColumn = new QVBoxLayout(errorPage);
    errorColumn->setContentsMargins(24, 24, 24, 24);
    _error = new QLabel(errorPage);
    _error->setObjectName(QStringLiteral("qrError"));
    _error->setAlignment(Qt::AlignCenter);
    _error->setWordWrap(true);
    _error->setFont(ThemeScope::of(this).font(TextRole::BodyLarge));
    errorColumn->addWidget(_error);
    _body->addWidget(errorPage);
    column->addWidget(_body, 1);

    connect(_torch, &AppIconButton::clicked, _model.get(), &QrScanModel::toggleTorch);
    connect(_switch, &AppIconButton::clicked, _model.get(), &QrScanModel::switchCamera);
    connect(&_model->source(), &QrFrameSource::frameReady, _preview, &QrPreview::showFrame);
    connect(_model.get(), &NotifierBase::changed, this, &QrScanScreen::showState);
    // The connection above reports only later changes, so the first state is applied by hand; it
    // hides both buttons until the source reports its controls.
    showState();
}

QrScanScreen::~QrScanScreen()
{
    // Members are destroyed before the base class deletes the child widgets, so the source is
    // stopped and gone while the preview still exists.
    _model->close();
}

QrScan::Scanner QrScanScreen::scanner(const ScreenContext& context)
{
    // The scanner keeps only a pointer, so the context must outlive it. The coroutine reads the
    // pointer before it suspends, since captures live in the lambda object and not in the
    // coroutine's frame.
    const ScreenContext* shown = &context;
    return [shown](QWidget*) -> QCoro::Task<std::optional<QString>> {
        auto pushing = shown->pages.push(new QrScanScreen(*shown));
        const std::optional<QVariant> value = co_await std::move(pushing);
        if (!value)
            co_return std::nullopt;
        co_return value->toString();
    };
}

QWidget* QrScanScreen::create(const ScreenContext& context)
{
    return new QrScanScreen(context);
}

void QrScanScreen::showEvent(QShowEvent* event)
{
    Screen::showEvent(event);
    // A page can be shown more than once, for example after its window was hidden, but the source
    // is started only the first time.
    if (!_started) {
        _started = true;
        _model->start();
    }
}

void QrScanScreen::showState()
{
    const QrScanView& view = _model->state();
    _torch->setVisible(view.torchShown);
    _torch->setIcon(AppIcons::icon(view.torchOn ? AppIcons::Name::FlashOn : AppIcons::Name::FlashOff));
    _switch->setVisible(view.switchShown);
    _error->setText(view.error);
    // The indexes follow the order of the addWidget() calls in the constructor: 0 is the preview,
    // 1 the error page.
    _body->setCurrentIndex(view.error.isEmpty() ? 0 : 1);
    // The result is popped only while this page is on top. _popped is set before pop(), so a state
    // change during the pop cannot pop again.
    if (view.result && !_popped && context().pages.top() == this) {
        _popped = true;
        context().pages.pop(QVariant(*view.result));
    }
}

} // namespace orbvane
