/*
 * Turns the web-link dialog's answer into a usable address or none; normalising comes before the
 * check, so an address typed without a scheme is judged in its completed form.
 */
#include "features/capture/capture_pages.h"

#include "core/capture/capture_names.h"
#include "core/capture/clipboard_names.h"

namespace orbvane {

QCoro::Task<std::optional<QString>> promptWebUrl(CapturePages& pages)
{
    QCoro::Task<std::optional<QString>> asking = pages.askWebUrl();
    const std::optional<QString> typed = co_await asking;
    if (!typed || typed->trimmed().isEmpty())
        co_return std::nullopt;
    const QString url = normalizeWebUrl(*typed);
    if (!looksLikeWebUrl(url))
        co_return std::nullopt;
    co_return url;
}

} // namespace orbvane
