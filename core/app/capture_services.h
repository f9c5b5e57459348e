#pragma once

#include "core/util/app_error.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orbvane {

struct ScreenContext;

// A typed note from the note editor: the file name the user gave and its
// text.
struct TextNote {
    QString fileName;
    QString text;

    friend bool operator==(const TextNote&, const TextNote&) = default;
};

// A capture service this build or this desktop does not offer.
class CaptureUnavailable : public AppError {
public:
    using AppError::AppError;
};

// What the overlay actions, the tray bridge and the intake of shared items
// capture with: the note editor, the clipboard paste, the one shared voice
// recorder and screen recorder, the screenshot, the camera and the folder
// picker for shared items. The app container holds one; its default offers
// none of them (UnavailableCaptureServices).
//
// Pages (the editor, the camera, the picker) open over the shell's screen
// context, which the caller passes (never null) and keeps alive while the
// page shows; the rest needs no window. Lives on the event loop. Each method
// may throw AppError (CaptureUnavailable when the service is missing); the
// callers turn a failure into their failure notice.
class CaptureServices {
public:
    virtual ~CaptureServices() = default;

    // --- composeTextNote ------------------------------------------------
    // The full-screen note editor; none when the user leaves it without
    // saving.
    virtual QCoro::Task<std::optional<TextNote>> composeTextNote(const ScreenContext* context) = 0;

    // --- saveClipboardToNotes -------------------------------------------
    // Saves the clipboard's contents into ROOT's "#notes" (images as
    // IMAGE_FORMAT "jpg"/"png", text as TEXT_FORMAT "txt"/"md"); answers
    // the number of files written, 0 for an empty clipboard.
    virtual QCoro::Task<int> saveClipboardToNotes(QString root, QString imageFormat, QString textFormat) = 0;

    // --- VoiceNoteRecorder: one recording at a time for the whole app ----
    virtual bool voiceRecording() const = 0;
    // The slot the running recording is for; empty when none is named.
    virtual QString voiceRecordingSlot() const = 0;
    // The last start's failure: "mic" without microphone permission, other
    // text otherwise, empty after a good start.
    virtual QString voiceLastError() const = 0;
    // Starts recording for SLOT into a temporary file; false when it did
    // not start (see voiceLastError()).
    virtual QCoro::Task<bool> startVoice(QString slot) = 0;
    // Stops and copies the recording into ROOT's "#notes" as a unique
    // ".m4a"; its path, none when nothing was saved.
    virtual QCoro::Task<std::optional<QString>> stopAndSaveVoice(QString root) = 0;

    // --- ScreenShooter ----------------------------------------------------
    // A screenshot saved into ROOT's "#notes"; none when none was taken.
    virtual QCoro::Task<std::optional<QString>> captureScreenshot(QString root) = 0;

    // --- ScreenRecorder: one recording at a time for the whole app -------
    virtual bool screenRecording() const = 0;
    // The last start's failure, empty after a good start.
    virtual QString screenRecordLastError() const = 0;
    // True when that failure is a missing screen-recording permission.
    virtual bool screenRecordDenied() const = 0;
    // Starts recording into ROOT's "#notes" (".mp4"); screenRecording()
    // tells whether it runs.
    virtual QCoro::Task<void> startScreenRecord(QString root) = 0;
    // Stops; the saved file's path, none when nothing was saved.
    virtual QCoro::Task<std::optional<QString>> stopScreenRecord() = 0;

    // --- PhotoCapture -----------------------------------------------------
    // Opens the camera page over CONTEXT; answers the number of photos
    // saved into ROOT.
    virtual QCoro::Task<int> shootPhotos(const ScreenContext* context, QString root) = 0;

    // --- SharePickFolderScreen ---------------------------------------------
    // The folder picker for shared items, under ROOT, telling how many
    // items come; the chosen folder, none when the user backed out.
    virtual QCoro::Task<std::optional<QString>> pickShareFolder(const ScreenContext* context, QString root,
                                                                int itemCount, bool showHidden) = 0;
};

} // namespace orbvane
