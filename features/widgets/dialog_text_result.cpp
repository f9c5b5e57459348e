/*
 * Awaits a dialog and turns its closing value into optional text.
 */
#include "features/widgets/dialog_text_result.h"

#include "features/widgets/modal_overlay.h"

namespace orbvane {

QCoro::Task<std::optional<QString>> textResultOf(QPointer<ModalOverlay> dialog)
{
    auto answer = ModalOverlay::openAndWait(std::move(dialog));
    const QVariant result = co_await std::move(answer);
    // Only an invalid variant means no answer; an empty string is a valid one and comes back as
    // text.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

} // namespace orbvane
