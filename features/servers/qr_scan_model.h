#pragma once

#include "core/util/value_notifier.h"
#include "features/servers/qr_detection_handler.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace orbvane {

class Executors;
class QrFrameSource;

// What the QR scan page shows.
struct QrScanView {
    // "Camera unavailable: <code>" when the camera cannot be used; empty
    // while it can.
    QString error;
    bool torchShown = false;
    bool torchOn = false;
    bool switchShown = false;
    // The text the page closes with, once read.
    std::optional<QString> result;

    friend bool operator==(const QrScanView&, const QrScanView&) = default;
};

// The logic of the QR scan page: starts its frame source, decodes frames
// off the event loop (one at a time: frames arriving meanwhile are
// dropped), skips a detection equal to the previous one, and closes with
// the first non-empty text exactly once. close() stops the source, which
// releases the camera. Lives on the event loop.
class QrScanModel : public ValueNotifier<QrScanView> {
public:
    using View = QrScanView;

    QrScanModel(std::unique_ptr<QrFrameSource> source, Executors& executors, AppLocalizations texts,
                QObject* parent = nullptr);
    ~QrScanModel() override;

    QrFrameSource& source() { return *_source; }

    void start();
    // Stops the source; no detection counts afterwards.
    void close();
    void toggleTorch();
    void switchCamera();
    // One detection: the texts of the codes in a frame.
    void detect(const QList<std::optional<QString>>& texts);

private:
    void takeFrame(const QImage& frame);
    QCoro::Task<void> decode(QImage frame);
    void fail(const QString& code);
    void showControls();

    std::unique_ptr<QrFrameSource> _source;
    Executors& _executors;
    AppLocalizations _texts;
    QrDetectionHandler _handler;
    std::optional<QList<std::optional<QString>>> _previous;
    bool _decoding = false;
    bool _closed = false;
};

} // namespace orbvane
