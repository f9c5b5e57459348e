/*
 * Opens the four capture pages and turns the way each one closes into a plain result. The camera
 * and the note editor are pushed on the page stack and answer with a QVariant, while voice and web
 * link are dialogs that need the anchor widget. Leaving without a result gives an empty list or
 * nullopt. The show methods start the same coroutines detached and drop what they return.
 */
#include "features/capture/screen_capture_pages.h"

#include "core/app/capture_state.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "features/capture/camera_capture_screen.h"
#include "features/capture/qt_audio_recorder.h"
#include "features/capture/qt_camera_device.h"
#include "features/capture/text_note_editor_screen.h"
#include "features/capture/voice_recorder_dialog.h"
#include "features/capture/web_link_dialog.h"
#include "features/container/app_container.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_bar.h"

namespace orbvane {
namespace {

// The pages that must finish their own way (the camera lets go of the
// device, the editor asks before dropping a note) take their back arrow
// from the page stack.
template <typename Page, typename Leave>
void takeBackArrow(PageStack& pages, Page* page, Leave leave)
{
    // Removes just this bar's link to the page stack, then routes the arrow to the page's own
    // leave routine. It has to run after push(), as it can only cut a connection that already
    // exists. The page is the context object, so the new connection ends with it.
    if (AppBar* bar = page->bar()) {
        QObject::disconnect(bar, &AppBar::backRequested, &pages, nullptr);
        QObject::connect(bar, &AppBar::backRequested, page, [page, leave] { leave(page); });
    }
}

} // namespace

ScreenCapturePages::ScreenCapturePages(const ScreenContext& context, QWidget* anchor)
    : _context(context), _anchor(anchor), _temp(context.container.captureState().captureTemp())
{
}

QCoro::Task<QStringList> ScreenCapturePages::capturePhotosWithCamera()
{
    auto* camera = new QtCameraDevice;
    auto* page = new CameraCaptureScreen(_context, *camera, _temp);
    // The screen needs the device in its constructor, so the device is made first and handed to
    // the page afterwards; deleting the page then deletes the camera too.
    camera->setParent(page);
    // The push is awaited only further down: the arrow must be rerouted and the camera started
    // while the page is showing, not after it has closed.
    auto pushing = _context.pages.push(page);
    takeBackArrow(_context.pages, page, [](CameraCaptureScreen* p) { ErrorReporter::runDetached(p->finish()); });
    camera->start();
    const std::optional<QVariant> result = co_await std::move(pushing);
    co_return result ? result->toStringList() : QStringList{};
}

QCoro::Task<std::optional<QString>> ScreenCapturePages::recordVoiceToTemp()
{
    // The anchor is a QPointer, so this also covers an anchor widget that has been destroyed since
    // construction.
    if (!_anchor)
        co_return std::nullopt;
    QPointer<VoiceRecorderDialog> dialog = new VoiceRecorderDialog(_anchor, std::make_unique<QtAudioRecorder>(), _temp,
                                                                   _context.container.timers(), _context.texts);
    QCoro::Task<std::optional<QString>> recording = VoiceRecorderDialog::record(dialog);
    co_return co_await recording;
}

QCoro::Task<std::optional<TextNote>> ScreenCapturePages::composeTextNote()
{
    auto* page = new TextNoteEditorScreen(_context, _context.container.core().clock());
    auto pushing = _context.pages.push(page);
    takeBackArrow(_context.pages, page, [](TextNoteEditorScreen* p) { ErrorReporter::runDetached(p->requestLeave()); });
    // The editor's focus proxy passes this on to the note's text field.
    page->setFocus();
    const std::optional<QVariant> result = co_await std::move(pushing);
    // A pop without a value, or with one that is not a TextNote, counts as cancelled.
    if (!result || !result->canConvert<TextNote>())
        co_return std::nullopt;
    co_return result->value<TextNote>();
}

QCoro::Task<std::optional<QString>> ScreenCapturePages::askWebUrl()
{
    if (!_anchor)
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> asking = WebLinkDialog::ask(new WebLinkDialog(_anchor, _context.texts));
    co_return co_await asking;
}

void ScreenCapturePages::showCamera()
{
    ErrorReporter::runDetached(capturePhotosWithCamera());
}

void ScreenCapturePages::showTextNote()
{
    ErrorReporter::runDetached(composeTextNote());
}

void ScreenCapturePages::showVoice()
{
    ErrorReporter::runDetached(recordVoiceToTemp());
}

void ScreenCapturePages::showWebLink()
{
    ErrorReporter::runDetached(askWebUrl());
}

} // namespace orbvane
