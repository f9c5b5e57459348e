/*
 * Publishes the service's message, fetched by refresh() or given by answer(). Once answer() has
 * run, `_answered` stays set and refresh() no longer fetches.
 */
#include "features/home/system_message_notifier.h"

#include "core/network/billing_api_service.h"
#include "core/util/log_categories.h"

namespace orbvane {

SystemMessageNotifier::SystemMessageNotifier(BillingApiService& billing, QObject* parent)
    : ValueNotifier<std::optional<SystemMessage>>(std::nullopt, parent), _billing(billing)
{
}

QCoro::Task<void> SystemMessageNotifier::refresh()
{
    if (_answered)
        co_return;
    try {
        auto fetching = _billing.fetchSystemMessage();
        SystemMessage message = co_await std::move(fetching);
        // Checked again because answer() may have run during the await; the late reply would
        // otherwise replace its message.
        if (!_answered)
            publish(std::move(message));
    } catch (const std::exception& error) {
        qCInfo(lcApp, "system message not fetched: %s", error.what());
    }
}

void SystemMessageNotifier::answer(std::optional<SystemMessage> message)
{
    _answered = true;
    publish(std::move(message));
}

} // namespace orbvane
