/*
 * Picks the first non-empty text from a detection and latches _done, so later calls answer none.
 */
#include "features/servers/qr_detection_handler.h"

namespace orbvane {

std::optional<QString> QrDetectionHandler::onDetect(const QList<std::optional<QString>>& texts)
{
    if (_done)
        return std::nullopt;
    for (const std::optional<QString>& text : texts) {
        if (text && !text->isEmpty()) {
            _done = true;
            return text;
        }
    }
    return std::nullopt;
}

} // namespace orbvane
