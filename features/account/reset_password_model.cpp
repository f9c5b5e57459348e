/*
 * Runs the two steps of a password reset against the billing service and publishes a view for each
 * stage. Both steps check their input first, publish a busy view, await the server, and end with a
 * view that is no longer busy. A successful reset() also stores the password for a matching slot,
 * then reports through the snack sink and asks the close sink to leave the page.
 */
#include "features/account/reset_password_model.h"

#include "core/app/core_services.h"
#include "core/network/billing_api_service.h"
#include "core/storage/routing_repository.h"
#include "features/account/failure_text.h"
#include "features/container/app_container.h"

#include <QPointer>

namespace orbvane {

ResetPasswordModel::ResetPasswordModel(AppContainer& container, AppLocalizations texts, QObject* parent)
    : ValueNotifier<ResetPasswordView>(ResetPasswordView(), parent), _container(container), _texts(std::move(texts))
{
}

QString ResetPasswordModel::initialEmail()
{
    return _container.core().routing().getAccountEmail().value_or(QString());
}

void ResetPasswordModel::begin()
{
    // Besides setting busy, this clears the error and info left by the previous attempt.
    publish({true, {}, {}});
}

QCoro::Task<void> ResetPasswordModel::sendLink(QString email)
{
    QPointer<ResetPasswordModel> self(this);
    const QString trimmed = email.trimmed();
    if (trimmed.isEmpty()) {
        // Starts from the current state, so a refused input changes only the error and an earlier
        // info text stays visible.
        ResetPasswordView next = state();
        next.error = keyed("familyEnterEmail", _texts.familyEnterEmail());
        publish(next);
        co_return;
    }
    begin();
    ResetPasswordView next{false, {}, {}};
    try {
        auto sending = _container.core().billing().forgotPassword(trimmed);
        co_await sending;
        next.info = keyed("familyResetEmailSent", _texts.familyResetEmailSent());
    } catch (...) {
        next.error = verbatim(failureText(std::current_exception()));
    }
    if (self)
        publish(next);
}

QCoro::Task<void> ResetPasswordModel::reset(QString email, QString code, QString password)
{
    QPointer<ResetPasswordModel> self(this);
    const QString token = code.trimmed();
    const QString newPassword = password.trimmed();
    ResetPasswordView refused = state();
    if (token.isEmpty()) {
        refused.error = keyed("familyPasteCode", _texts.familyPasteCode());
        publish(refused);
        co_return;
    }
    if (newPassword.size() < 4) {
        refused.error = keyed("familyPasswordMin8", _texts.familyPasswordMin8());
        publish(refused);
        co_return;
    }
    begin();
    ResetPasswordView next{false, {}, {}};
    try {
        auto resetting = _container.core().billing().resetPassword(newPassword, token);
        co_await resetting;
        // Only this slot's own account keeps the new password here.
        const QString slotEmail = _container.core().routing().getAccountEmail().value_or(QString()).trimmed();
        // Both sides are trimmed and case is ignored, so a slot holding "ABC" matches a typed "
        // abc ". A slot without an e-mail takes the password as well.
        if (slotEmail.isEmpty() || slotEmail.compare(email.trimmed(), Qt::CaseInsensitive) == 0) {
            auto storing = _container.core().routing().setAccountPassword(newPassword);
            co_await storing;
        }
        if (self) {
            // The close comes last because it may take down the page that owns this model; nothing
            // touches the members after it.
            if (_snack)
                _snack(keyed("familyPasswordChanged", _texts.familyPasswordChanged()));
            publish(next);
            if (_close)
                _close();
        }
        co_return;
    } catch (...) {
        // A failure to store the password lands here too, so an error can be shown although the
        // server has already accepted the change.
        next.error = verbatim(failureText(std::current_exception()));
    }
    if (self)
        publish(next);
}

} // namespace orbvane
