#pragma once

#include "core/app/capture_services.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace orbvane {

// The capture pages and dialogs, as the capture actions open them. The
// screens answer with the kit's pages; tests answer from a script.
class CapturePages {
public:
    virtual ~CapturePages() = default;
    // The camera page: the temporary files it captured, in capture order.
    virtual QCoro::Task<QStringList> capturePhotosWithCamera() = 0;
    // The voice recorder dialog: the recorded temporary file, or none.
    virtual QCoro::Task<std::optional<QString>> recordVoiceToTemp() = 0;
    // The text-note editor: the note, or none when left without saving.
    virtual QCoro::Task<std::optional<TextNote>> composeTextNote() = 0;
    // The web-link dialog: the typed address trimmed, or none for a
    // cancel or a blank field (not normalised).
    virtual QCoro::Task<std::optional<QString>> askWebUrl() = 0;
};

// The web-link prompt: the address with "https://" added when it names no
// scheme; none when cancelled, blank, or no address a shortcut may hold
// (the dialog itself keeps such a text with its error).
QCoro::Task<std::optional<QString>> promptWebUrl(CapturePages& pages);

} // namespace orbvane
