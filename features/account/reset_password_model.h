#pragma once

#include "core/util/value_notifier.h"
#include "features/account/shown_text.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace orbvane {

class BillingApiService;
class RoutingRepository;

// What the password reset page shows besides its fields.
struct ResetPasswordView {
    bool busy = false;
    ShownText error;
    ShownText info;

    friend bool operator==(const ResetPasswordView&, const ResetPasswordView&) = default;
};

// What the password reset page's model reads and drives.
struct ResetPasswordModelDeps {
    RoutingRepository& routing;
    BillingApiService& billing;
};

// The logic of "/reset-password": asks the server to mail a reset code to
// the account e-mail, then sets the new password with that code. The new
// password is kept on this device only when the reset was for the active
// slot's account (its e-mail, or a slot without one), so resetting another
// account's password never overwrites this slot's.
class ResetPasswordModel : public ValueNotifier<ResetPasswordView> {
public:
    using SnackSink = std::function<void(const ShownText&)>;
    // Closes the page; false when there is no page below to return to.
    using CloseSink = std::function<bool()>;

    ResetPasswordModel(ResetPasswordModelDeps deps, AppLocalizations texts, QObject* parent = nullptr);

    void setSnackSink(SnackSink sink) { _snack = std::move(sink); }
    void setCloseSink(CloseSink sink) { _close = std::move(sink); }

    // The e-mail field's first text: the active slot's e-mail, if any.
    QString initialEmail();

    QCoro::Task<void> sendLink(QString email);
    QCoro::Task<void> reset(QString email, QString code, QString password);

private:
    void begin();

    ResetPasswordModelDeps _deps;
    AppLocalizations _texts;
    SnackSink _snack;
    CloseSink _close;
};

} // namespace orbvane
