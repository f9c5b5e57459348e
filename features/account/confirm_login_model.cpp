/*
 * Redeems the token of a confirmation link and turns the outcome into a status and a text. One
 * flag picks the request: a login confirmation or a contact change. After success the cached
 * account data is invalidated, so its readers do not go on showing what held before. The view
 * changes once, from "pending" to "ok" or "err".
 */
#include "features/account/confirm_login_model.h"

#include "core/network/billing_api_service.h"
#include "core/storage/routing_repository.h"
#include "core/util/future_provider.h"
#include "features/account/failure_text.h"

#include <QPointer>

namespace orbvane {

ConfirmLoginModel::ConfirmLoginModel(ConfirmLoginModelDeps deps, std::optional<QString> token, bool contactChange,
                                     AppLocalizations texts, QObject* parent)
    : ValueNotifier<ConfirmLoginView>(ConfirmLoginView(), parent), _deps(std::move(deps)), _token(std::move(token)),
      _contactChange(contactChange), _texts(std::move(texts))
{
}

QCoro::Task<void> ConfirmLoginModel::confirm()
{
    // Set once and never cleared, so a second call does nothing, even after a failure; another try
    // needs a new model.
    if (_started)
        co_return;
    _started = true;
    QPointer<ConfirmLoginModel> self(this);
    // A link without the parameter gives none and one with "token=" gives an empty string; both
    // end in "err" without a request.
    if (!_token || _token->isEmpty()) {
        publish({QStringLiteral("err"), keyed("familyNoToken", _texts.familyNoToken())});
        co_return;
    }
    try {
        ShownText message;
        if (_contactChange) {
            auto confirming = _deps.billing.confirmContactChange(*_token);
            const ContactChangeResult result = co_await confirming;
            _deps.invalidateActiveAccount();
            // A change that is not applied yet still counts as "ok": this confirmation was
            // accepted, and the text names the other address that must confirm, or a general
            // phrase if the server names none.
            if (result.applied) {
                message =
                    keyed("familyEmailChanged", _texts.familyEmailChanged(result.contactEmail.value_or(QString())));
            } else {
                const QString other = result.waitingFor && !result.waitingFor->isEmpty() ? *result.waitingFor
                                                                                         : _texts.familySecondEmail();
                message = keyed("familyConfirmedNeedOther", _texts.familyConfirmedNeedOther(other));
            }
        } else {
            auto confirming = _deps.billing.confirmLogin(*_token);
            const std::optional<QString> email = co_await confirming;
            // The server may confirm without naming an e-mail; the stored one is then left alone
            // and the text is filled with an empty string.
            if (email) {
                auto storing = _deps.routing.setAccountEmail(*email);
                co_await storing;
            }
            // A login can change both the account and this device's standing, so both are
            // invalidated; a contact change touches the account record only.
            _deps.invalidateActiveAccount();
            _deps.deviceStatus.invalidate();
            message = keyed("familyLoginConfirmed", _texts.familyLoginConfirmed(email.value_or(QString())));
        }
        if (self)
            publish({QStringLiteral("ok"), message});
    } catch (...) {
        // Everything thrown above ends here, including a failure to store the e-mail after the
        // server has confirmed.
        if (self)
            publish({QStringLiteral("err"), verbatim(failureText(std::current_exception()))});
    }
}

} // namespace orbvane
