#pragma once

#include "core/util/value_notifier.h"
#include "features/account/shown_text.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace orbvane {

class BillingApiService;
struct BillingDevice;
class RoutingRepository;
template <typename T>
class FutureProvider;

// What the e-mail confirmation page shows: "pending", then "ok" or "err",
// with the outcome's text.
struct ConfirmLoginView {
    QString status = QStringLiteral("pending");
    ShownText message;

    friend bool operator==(const ConfirmLoginView&, const ConfirmLoginView&) = default;
};

// What the e-mail confirmation page's model reads and drives.
struct ConfirmLoginModelDeps {
    BillingApiService& billing;
    RoutingRepository& routing;
    FutureProvider<std::optional<BillingDevice>>& deviceStatus;
    // Drops the active slot's account record, so its next reader fetches it again.
    std::function<void()> invalidateActiveAccount;
};

// The logic of "/confirm-login" and "/confirm-contact": sends the link's
// token to the account server once and says what came of it. A confirmed
// login stores the e-mail the server names; a contact change stores
// nothing on this device.
class ConfirmLoginModel : public ValueNotifier<ConfirmLoginView> {
public:
    ConfirmLoginModel(ConfirmLoginModelDeps deps, std::optional<QString> token, bool contactChange,
                      AppLocalizations texts, QObject* parent = nullptr);

    QCoro::Task<void> confirm();

private:
    ConfirmLoginModelDeps _deps;
    std::optional<QString> _token;
    bool _contactChange;
    AppLocalizations _texts;
    bool _started = false;
};

} // namespace orbvane
