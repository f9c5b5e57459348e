/*
 * Joins the app's capture features behind one object: notes, clipboard, voice, screenshots, screen
 * recording, photos and the folder picker. The outside pieces come in as Devices, a set of
 * factories plus the clipboard, so others can be supplied in place of desktop(). Most methods pass
 * straight on to a recorder or a page and await it. The exceptions carry state between calls:
 * pastes run through a queue, and shootPhotos() leaves its context in _cameraContext for
 * cameraPage() to pick up.
 */
#include "features/capture/app_capture_services.h"

#include "core/app/capture_state.h"
#include "core/app/core_services.h"
#include "core/capture/clipboard_access.h"
#include "core/capture/clipboard_entries.h"
#include "core/capture/mht_image_fetcher.h"
#include "core/capture/screen_shooter.h"
#include "core/media/ffmpeg_locator.h"
#include "features/capture/capture_pages.h"
#include "features/capture/qt_audio_recorder.h"
#include "features/capture/qt_clipboard_access.h"
#include "features/capture/screen_capture_pages.h"
#include "features/container/app_container.h"
#include "features/filebrowser/share_pick_folder_screen.h"

namespace orbvane {
namespace {

// A pasted page's web archive, its images fetched through the app's client.
QCoro::Task<QByteArray> buildArchive(CoreServices& core, QString html, std::optional<QString> source)
{
    // The fetcher lives in this coroutine's frame, which is why the task is awaited here:
    // returning it directly would destroy the fetcher while the archive is still being built.
    MhtImageFetcher fetcher(core.http(), core.executors());
    QCoro::Task<QByteArray> building = fetcher.buildMht(std::move(html), std::move(source));
    co_return co_await building;
}

} // namespace

// The microphone, the ffmpeg lookup and the pages are given as functions, so a recorder is made or
// the binary searched for only when one of them is called. The clipboard alone is created at once.
AppCaptureServices::Devices AppCaptureServices::desktop()
{
    return Devices{.microphone = [] { return std::make_unique<QtAudioRecorder>(); },
                   .ffmpeg = [] { return FfmpegLocator::findBinary(); },
                   .clipboard = std::make_unique<QtClipboardAccess>(),
                   // The editor and the camera are pages of their own: no dialog needs
                   // an anchor here.
                   .pages = [](const ScreenContext& context) -> std::unique_ptr<CapturePages> {
                       return std::make_unique<ScreenCapturePages>(context, nullptr);
                   }};
}

// _voice and _screen are built from _devices, not from the parameter, which has been moved from by
// then. Members initialize in declaration order, so _devices must stay declared before them. The
// lambda for _photos only captures this and reads _cameraContext when it is called.
AppCaptureServices::AppCaptureServices(AppContainer& app, Devices devices)
    : _app(app), _devices(std::move(devices)),
      _voice(_devices.microphone, app.captureState().captureTemp(), app.core().clock(), app.core().executors()),
      _screen(_devices.ffmpeg, app.core().clock()),
      _photos([this] { return cameraPage(); }, app.core().clock(), app.core().executors())
{
}

AppCaptureServices::~AppCaptureServices() = default;

QCoro::Task<std::optional<TextNote>> AppCaptureServices::composeTextNote(const ScreenContext* context)
{
    // Thrown inside a coroutine, so the caller meets the exception when awaiting the task, not at
    // the call itself.
    if (!context)
        throw CaptureUnavailable("the note editor needs a window");
    // Held in a local so that the pages object outlives the editing it started; it is released
    // once the awaited task has finished.
    const std::unique_ptr<CapturePages> pages = _devices.pages(*context);
    QCoro::Task<std::optional<TextNote>> composing = pages->composeTextNote();
    co_return co_await composing;
}

QCoro::Task<int> AppCaptureServices::saveClipboardToNotes(QString root, QString imageFormat, QString textFormat)
{
    // The queued job may run long after this call began, so it captures references to the
    // long-lived services and its own copies of the three strings.
    ClipboardAccess& clipboard = *_devices.clipboard;
    Clock& clock = _app.core().clock();
    CoreServices& core = _app.core();
    // Queued: a paste started while another one still downloads a page's
    // images waits for it, so the notes keep the order they were pasted in.
    QCoro::Task<int> pasting = _pastes.run([&clipboard, &clock, &core, root, imageFormat, textFormat] {
        ClipboardReadOptions options{.imageFormat = imageFormat,
                                     .textFormat = textFormat,
                                     .buildArchive = [&core](QString html, std::optional<QString> source) {
                                         return buildArchive(core, std::move(html), std::move(source));
                                     }};
        // The qualification is needed: inside this class the plain name would find the member
        // function, not the free function that does the saving.
        return orbvane::saveClipboardToNotes(clipboard, clock, root, std::move(options));
    });
    co_return co_await pasting;
}

bool AppCaptureServices::voiceRecording() const
{
    return _voice.recording();
}

QString AppCaptureServices::voiceRecordingSlot() const
{
    return _voice.slot();
}

QString AppCaptureServices::voiceLastError() const
{
    return _voice.lastError();
}

QCoro::Task<bool> AppCaptureServices::startVoice(QString slot)
{
    QCoro::Task<bool> starting = _voice.start(std::move(slot));
    co_return co_await starting;
}

QCoro::Task<std::optional<QString>> AppCaptureServices::stopAndSaveVoice(QString root)
{
    QCoro::Task<std::optional<QString>> stopping = _voice.stopAndSave(std::move(root));
    co_return co_await stopping;
}

QCoro::Task<std::optional<QString>> AppCaptureServices::captureScreenshot(QString root)
{
    // Called on the class, with no recorder object behind it: a screenshot is a single step, while
    // voice and screen recordings keep state between start and stop.
    QCoro::Task<std::optional<QString>> taking = ScreenShooter::capture(std::move(root));
    co_return co_await taking;
}

bool AppCaptureServices::screenRecording() const
{
    return _screen.recording();
}

QString AppCaptureServices::screenRecordLastError() const
{
    return _screen.lastError();
}

bool AppCaptureServices::screenRecordDenied() const
{
    return _screen.lastErrorLooksLikePermission();
}

QCoro::Task<void> AppCaptureServices::startScreenRecord(QString root)
{
    // The value that start() yields is awaited but not passed on. Callers learn how things stand
    // from screenRecording(), screenRecordLastError() and screenRecordDenied().
    QCoro::Task<std::optional<QString>> starting = _screen.start(std::move(root));
    co_await starting;
}

QCoro::Task<std::optional<QString>> AppCaptureServices::stopScreenRecord()
{
    QCoro::Task<std::optional<QString>> stopping = _screen.stop();
    co_return co_await stopping;
}

QCoro::Task<int> AppCaptureServices::shootPhotos(const ScreenContext* context, QString root)
{
    if (!context)
        throw CaptureUnavailable("the camera needs a window");
    // A shoot while the camera is open opens nothing and keeps its screen.
    if (!_photos.busy())
        _cameraContext = context;
    // The opener given to _photos in the constructor leads to cameraPage(), which reads
    // _cameraContext, so the context has to be stored before this call.
    QCoro::Task<int> shooting = _photos.shoot(std::move(root));
    co_return co_await shooting;
}

QCoro::Task<QStringList> AppCaptureServices::cameraPage()
{
    // Dereferenced without a check: shootPhotos() has refused a null context before storing it.
    // The pointer isn't owned, so the context must still exist when the camera page is opened.
    const std::unique_ptr<CapturePages> pages = _devices.pages(*_cameraContext);
    QCoro::Task<QStringList> capturing = pages->capturePhotosWithCamera();
    co_return co_await capturing;
}

QCoro::Task<std::optional<QString>> AppCaptureServices::pickShareFolder(const ScreenContext* context, QString root,
                                                                        int itemCount, bool showHidden)
{
    // Without a page to push onto, the intake puts the items at the folder's
    // top.
    if (!context) {
        // _unavailable supplies the answer for the case without a window, so unlike the note
        // editor and the camera this method doesn't throw on a null context itself.
        QCoro::Task<std::optional<QString>> unavailable =
            _unavailable.pickShareFolder(context, std::move(root), itemCount, showHidden);
        co_return co_await unavailable;
    }
    // From here on context is known to be non-null. The root folder is moved into the options,
    // which is fine because the branch above that also moves it has already returned.
    QCoro::Task<std::optional<QString>> picking = SharePickFolderScreen::pick(
        context, {.rootFolder = std::move(root), .itemCount = itemCount, .includeHidden = showHidden});
    co_return co_await picking;
}

} // namespace orbvane
