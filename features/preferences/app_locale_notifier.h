#pragma once

#include "core/util/value_notifier.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orbvane {

class BillingApiService;
class RoutingRepository;

// The language the user picked for the app, as a language code, or none to
// follow the system. Once the user picks one during a run, the language the
// account server reports no longer replaces it for the rest of that run.
class AppLocaleNotifier : public ValueNotifier<std::optional<QString>> {
public:
    AppLocaleNotifier(RoutingRepository& repository, BillingApiService& billing, QObject* parent = nullptr);

    // Stores the choice (none removes it), publishes it, then reports it to
    // the account server without waiting; that report's failures are
    // ignored.
    QCoro::Task<void> set(std::optional<QString> code);
    // The account's language as the server reports it (empty or none: follow
    // the system); taken unless the user picked one during this run.
    QCoro::Task<void> adoptFromServer(std::optional<QString> code);

    bool chosenThisRun() const { return _chosenThisRun; }

private:
    static QCoro::Task<void> pushToServer(RoutingRepository& repository, BillingApiService& billing, QString code);

    RoutingRepository& _repository;
    BillingApiService& _billing;
    bool _chosenThisRun = false;
};

} // namespace orbvane
