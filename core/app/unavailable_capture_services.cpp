/*
 * Answers the capture calls without capturing anything, in one of three ways: by throwing
 * CaptureUnavailable, by keeping an error text for the caller to read, or by returning an empty
 * result.
 */
#include "core/app/unavailable_capture_services.h"

namespace orbvane {
namespace {

[[noreturn]] void unavailable(const char* what)
{
    throw CaptureUnavailable(
        QStringLiteral("%1: %2").arg(QLatin1String(what), QLatin1String(UnavailableCaptureServices::kNotAvailable)));
}

} // namespace

QCoro::Task<std::optional<TextNote>> UnavailableCaptureServices::composeTextNote(const ScreenContext* /*context*/)
{
    // Throws, so the co_return below is never reached. It still has to stay: it makes this
    // function a coroutine, which delivers the exception when the task is awaited and not at the
    // call.
    unavailable("note editor");
    co_return std::nullopt;
}

QCoro::Task<int> UnavailableCaptureServices::saveClipboardToNotes(QString /*root*/, QString /*imageFormat*/,
                                                                  QString /*textFormat*/)
{
    unavailable("clipboard paste");
    co_return 0;
}

QCoro::Task<bool> UnavailableCaptureServices::startVoice(QString /*slot*/)
{
    // Set before the false result, so a caller that sees the refusal can read the reason from
    // voiceLastError().
    _voiceError = QLatin1String(kNotAvailable);
    co_return false;
}

QCoro::Task<std::optional<QString>> UnavailableCaptureServices::stopAndSaveVoice(QString /*root*/)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> UnavailableCaptureServices::captureScreenshot(QString /*root*/)
{
    unavailable("screenshot");
    co_return std::nullopt;
}

QCoro::Task<void> UnavailableCaptureServices::startScreenRecord(QString /*root*/)
{
    // The task has no result, so the refusal shows only in screenRecordLastError() and in
    // screenRecording() staying false.
    _recordError = QLatin1String(kNotAvailable);
    co_return;
}

QCoro::Task<std::optional<QString>> UnavailableCaptureServices::stopScreenRecord()
{
    co_return std::nullopt;
}

QCoro::Task<int> UnavailableCaptureServices::shootPhotos(const ScreenContext* /*context*/, QString /*root*/)
{
    // Zero photos is an ordinary answer here, with neither an exception nor an error text.
    co_return 0;
}

QCoro::Task<std::optional<QString>> UnavailableCaptureServices::pickShareFolder(const ScreenContext* /*context*/,
                                                                                QString /*root*/, int /*itemCount*/,
                                                                                bool /*showHidden*/)
{
    unavailable("folder picker");
    co_return std::nullopt;
}

} // namespace orbvane
