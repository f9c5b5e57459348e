/*
 * Frames go from the source through takeFrame() and decode() to a CPU executor, and the texts come
 * back to detect(), which asks the handler for a result and publishes it. _decoding admits one
 * frame at a time; once _closed is set, start(), takeFrame() and detect() return at once. The
 * camera controls and the error reach listeners through the same published view.
 */
#include "features/servers/qr_scan_model.h"

#include "core/concurrency/executors.h"
#include "core/diagnostics/error_reporter.h"
#include "features/servers/qr_code_reader.h"
#include "features/servers/qr_frame_source.h"

#include <QCoroFuture>
#include <QPointer>

namespace orbvane {

QrScanModel::QrScanModel(std::unique_ptr<QrFrameSource> source, Executors& executors, AppLocalizations texts,
                         QObject* parent)
    : ValueNotifier(View(), parent), _source(std::move(source)), _executors(executors), _texts(std::move(texts))
{
    connect(_source.get(), &QrFrameSource::frameReady, this, &QrScanModel::takeFrame);
    connect(_source.get(), &QrFrameSource::failed, this, &QrScanModel::fail);
    connect(_source.get(), &QrFrameSource::controlsChanged, this, &QrScanModel::showControls);
}

QrScanModel::~QrScanModel()
{
    close();
}

void QrScanModel::start()
{
    if (_closed)
        return;
    _source->start();
    showControls();
}

void QrScanModel::close()
{
    if (_closed)
        return;
    _closed = true;
    _source->stop();
}

void QrScanModel::toggleTorch()
{
    if (_source->hasTorch())
        _source->setTorchOn(!_source->isTorchOn());
}

void QrScanModel::switchCamera()
{
    if (_source->canSwitchCamera())
        _source->switchCamera();
}

void QrScanModel::showControls()
{
    View next = state();
    next.torchShown = next.error.isEmpty() && _source->hasTorch();
    next.torchOn = next.torchShown && _source->isTorchOn();
    next.switchShown = next.error.isEmpty() && _source->canSwitchCamera();
    publish(std::move(next));
}

void QrScanModel::fail(const QString& code)
{
    View next = state();
    next.error = _texts.serversCameraError(code);
    publish(std::move(next));
    // Runs after the error is published: it reads the error back from the state and hides both
    // buttons.
    showControls();
}

void QrScanModel::takeFrame(const QImage& frame)
{
    if (_closed || _decoding)
        return;
    ErrorReporter::runDetached(decode(frame));
}

QCoro::Task<void> QrScanModel::decode(QImage frame)
{
    // The model may be destroyed while the frame is being decoded, so self is checked after the
    // await, before any member is touched.
    QPointer<QrScanModel> self(this);
    _decoding = true;
    auto reading = _executors.runCpu([frame] { return QrCodeReader::read(frame); });
    const QList<std::optional<QString>> texts = co_await std::move(reading);
    if (!self)
        co_return;
    self->_decoding = false;
    if (!texts.isEmpty())
        self->detect(texts);
}

void QrScanModel::detect(const QList<std::optional<QString>>& texts)
{
    // A code held in view gives the same list frame after frame. decode() passes on no empty list,
    // so _previous outlasts frames without a code.
    if (_closed || _previous == texts)
        return;
    _previous = texts;
    const std::optional<QString> text = _handler.onDetect(texts);
    if (!text)
        return;
    View next = state();
    next.result = text;
    publish(std::move(next));
    close();
}

} // namespace orbvane
