#include "features/preferences/app_locale_notifier.h"

#include "core/diagnostics/error_reporter.h"
#include "core/i18n/locale_tag.h"
#include "core/network/billing_api_service.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/util/log_categories.h"

namespace orbvane {
namespace {

// A stored value of another type than text reads as no choice, so a
// damaged preference file still opens the app in the system's language.
std::optional<QString> storedLanguage(RoutingRepository& repository)
{
    try {
        return repository.getAppLocale();
    } catch (const PreferenceTypeError& error) {
        qCWarning(lcApp, "language preference ignored: %s", error.what());
        return std::nullopt;
    }
}

// Deprecated language codes are stored under their successors ("iw" as
// "he"); an empty code means none.
std::optional<QString> normalised(std::optional<QString> code)
{
    if (!code || code->isEmpty())
        return std::nullopt;
    return LocaleTag(*code).canonicalLanguage();
}

} // namespace

AppLocaleNotifier::AppLocaleNotifier(RoutingRepository& repository, BillingApiService& billing, QObject* parent)
    : ValueNotifier(storedLanguage(repository), parent), _repository(repository), _billing(billing)
{
}

QCoro::Task<void> AppLocaleNotifier::set(std::optional<QString> code)
{
    _chosenThisRun = true;
    const auto chosen = normalised(std::move(code));
    auto storing = _repository.setAppLocale(chosen);
    co_await storing;
    publish(chosen);
    ErrorReporter::runDetached(pushToServer(_repository, _billing, chosen.value_or(QString())));
}

QCoro::Task<void> AppLocaleNotifier::adoptFromServer(std::optional<QString> code)
{
    if (_chosenThisRun)
        co_return;
    const auto adopted = normalised(std::move(code));
    if (adopted == state())
        co_return;
    auto storing = _repository.setAppLocale(adopted);
    co_await storing;
    publish(adopted);
}

QCoro::Task<void> AppLocaleNotifier::pushToServer(RoutingRepository& repository, BillingApiService& billing,
                                                  QString code)
{
    try {
        auto sending = billing.updateFsSettings(repository.getOrCreateClientId(), std::nullopt, std::nullopt, code);
        co_await sending;
    } catch (const std::exception& error) {
        qCInfo(lcApp, "language not reported to the account server: %s", error.what());
    }
}

} // namespace orbvane
