/*
 * Runs the account page's actions as coroutines and condenses account, device status, stored
 * password, busy flag and error into one PremiumView. A typical action asks its question through
 * the dialogs, sets busy, calls the billing service, writes the outcome to the routing repository,
 * then calls refresh() and clears busy. The model may be destroyed during any wait, so coroutines
 * hold a QPointer to it and test that before showing results. Successes are reported as snacks,
 * while failures go either to the view's error text or to a dialog.
 */
#include "features/account/premium_screen_model.h"

#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_services.h"
#include "core/app/login_qr.h"
#include "core/fileserver/file_server_controller.h"
#include "core/network/billing_api_exception.h"
#include "core/network/billing_api_service.h"
#include "core/storage/routing_repository.h"
#include "core/util/future_provider.h"
#include "core/vpn/vpn_controller.h"
#include "core/vpn/vpn_helper_missing.h"
#include "core/vpn/vpn_owned_by_other_account.h"
#include "core/vpn/vpn_permission_denied.h"
#include "core/vpn/vpn_platform_channel.h"
#include "features/account/failure_text.h"
#include "features/account/random_password.h"
#include "features/screens/platform.h"
#include "features/widgets/file_name_text.h"

namespace orbvane {

// The dialogs object comes in by reference and is used by coroutines long after construction, so
// it must live as long as the model does. The stored password is not read here; start() does that.
PremiumScreenModel::PremiumScreenModel(PremiumScreenModelDeps deps, AccountQuestions& dialogs, AppLocalizations texts,
                                       QUrl fallbackPage, QObject* parent)
    : ValueNotifier<PremiumView>(PremiumView(), parent), _deps(std::move(deps)), _dialogs(dialogs),
      _texts(std::move(texts)), _fallbackPage(std::move(fallbackPage))
{
    // Both sources report reloads through changed, which is how the results of refresh() reach the
    // view. Passing this as the context object ends the connections when the model is destroyed.
    connect(&_deps.activeAccount, &NotifierBase::changed, this, [this] { show(); });
    connect(&_deps.deviceStatus, &NotifierBase::changed, this, [this] { show(); });
    show();
}

// Starts the account reload without waiting for it, then waits for the password and after that for
// the TV check. The page can therefore show the account before either of these is known.
QCoro::Task<void> PremiumScreenModel::start()
{
    QPointer<PremiumScreenModel> self(this);
    refresh();
    auto password = reloadPassword();
    co_await password;
    if (!self)
        co_return;
    bool tv = false;
    try {
        auto asking = _deps.vpnChannel.isTv();
        tv = co_await asking;
    } catch (const std::exception&) {
        // A platform that cannot answer is treated as not being a TV, so the page works on with
        // its ordinary sign-in dialogs.
        tv = false;
    }
    if (self && tv) {
        _isTv = true;
        show();
    }
}

// Marks both sources as stale and shows the present state at once; newer values arrive later
// through the connections made in the constructor. It leaves _password and _error alone, so an
// action that changes the password must update _password itself.
void PremiumScreenModel::refresh()
{
    _deps.invalidateActiveAccount();
    _deps.deviceStatus.invalidate();
    show();
}

// Gives an empty string when no password is stored, so the caller cannot tell a missing password
// from an empty one.
QCoro::Task<QString> PremiumScreenModel::storedPassword()
{
    auto reading = _deps.routing.getAccountPassword();
    co_return (co_await reading).value_or(QString());
}

void PremiumScreenModel::copy(const QString& text)
{
    _deps.platform.setClipboardText(text);
    snack(keyed("premiumCopied", _texts.premiumCopied()));
}

QCoro::Task<void> PremiumScreenModel::reloadPassword()
{
    QPointer<PremiumScreenModel> self(this);
    auto reading = _deps.routing.getAccountPassword();
    std::optional<QString> password = co_await reading;
    if (!self)
        co_return;
    // An empty stored password counts as none. This keeps _password.has_value() equivalent to
    // having a password worth showing, which view() relies on.
    _password = password && !password->isEmpty() ? password : std::nullopt;
    show();
}

// --- the view ------------------------------------------------------------------

QString PremiumScreenModel::loginOf(const QString& email)
{
    // The login is the part before the first at sign: "ab@cd" gives "ab". Text without the sign
    // comes back whole, and text that starts with it gives an empty login.
    const qsizetype at = email.indexOf(u'@');
    return at < 0 ? email : email.left(at);
}

// Builds the whole view afresh from the current state and changes nothing. It carries only whether
// a password is stored, not the password itself; the text has to be fetched through
// storedPassword().
PremiumView PremiumScreenModel::view() const
{
    PremiumView view;
    view.busy = _busy;
    view.error = _error;
    view.isTv = _isTv;
    view.hasStoredPassword = _password.has_value();
    const auto& device = _deps.deviceStatus.state();
    // There are two levels to test: the pointer is null while there is no value, and the optional
    // behind it is empty when the value says there is no device.
    if (device.value() && *device.value())
        view.deviceId = (*device.value())->deviceId;

    const auto& account = _deps.activeAccount.state();
    // An error counts only while there is no value. Once a value is present, the page shows it
    // even if the state also carries an error.
    if (!account.hasValue()) {
        view.content = account.hasError() ? PremiumView::Content::error : PremiumView::Content::loading;
        return view;
    }
    const std::optional<BillingAccount>& record = *account.value();
    // A value with an empty record means the lookup succeeded and found no account, which is
    // different from still loading.
    if (!record) {
        view.content = PremiumView::Content::none;
        return view;
    }
    view.content = PremiumView::Content::account;
    view.login = loginOf(record->email);
    view.contact = record->contactEmail.value_or(QString());
    // The password row is filled only for an account without a contact email. A password stored
    // here wins over the server's hasPassword flag, so the text about another device appears only
    // when the server knows a password and this device does not.
    if (view.contact.isEmpty()) {
        if (_password)
            view.passwordRow = verbatim(QStringLiteral("stored"));
        else if (record->hasPassword)
            view.passwordRow = keyed("premiumPasswordSetOtherDevice", _texts.premiumPasswordSetOtherDevice());
        else
            view.passwordRow = keyed("premiumPasswordNotSet", _texts.premiumPasswordNotSet());
    }
    // The subtitle starts with the ip and adds labels in a fixed order. A blocked device that is
    // also the current one reads as ip, blocked, current, with a middle dot between them.
    for (const BillingAccountDevice& item : record->devices) {
        QStringList parts{item.ip};
        if (item.status == QLatin1String("blocked"))
            parts.append(_texts.premiumBlocked());
        if (item.isCurrent)
            parts.append(_texts.premiumCurrent());
        view.devices.append(
            PremiumDeviceView{item.deviceId, deviceName(item), parts.join(QStringLiteral(" · ")), item.isCurrent});
    }
    return view;
}

QString PremiumScreenModel::deviceName(const BillingAccountDevice& device) const
{
    // A missing name and an empty one both fall back to the ip, so the card and the delete
    // questions use the same label for a device.
    return device.name && !device.name->isEmpty() ? *device.name : device.ip;
}

// Looks the device up in the account as currently loaded and returns a copy, which stays valid if
// the list is reloaded while a dialog is open. The result is empty when no account is loaded or
// the id is no longer listed.
std::optional<BillingAccountDevice> PremiumScreenModel::device(qint64 deviceId) const
{
    const auto& account = _deps.activeAccount.state();
    if (!account.value() || !*account.value())
        return std::nullopt;
    for (const BillingAccountDevice& item : (*account.value())->devices) {
        if (item.deviceId == deviceId)
            return item;
    }
    return std::nullopt;
}

// Starting an action clears the previous error, while finishing one keeps it. Actions can
// therefore assign _error directly in a catch block and let the closing setBusy(false) show it. An
// error assigned before setBusy(true) would be lost.
void PremiumScreenModel::setBusy(bool busy)
{
    _busy = busy;
    if (busy)
        _error = {};
    show();
}

void PremiumScreenModel::setError(ShownText error)
{
    _error = std::move(error);
    show();
}

void PremiumScreenModel::snack(const ShownText& text)
{
    // Text is dropped when no receiver is set or when it is empty, so callers need not check
    // either.
    if (_snack && !text.isEmpty())
        _snack(text);
}

// Creates the id on first use if there is none yet. The actions call this inside their try blocks,
// so a failure to get the id is handled in the same way as a failed request.
QString PremiumScreenModel::clientId()
{
    return _deps.routing.getOrCreateClientId();
}

// Rethrows the stored exception so that the catch clauses can sort it by type. The specific VPN
// types must stay ahead of the catch-all, which turns everything else into plain failure text.
ShownText PremiumScreenModel::errorText(const AppLocalizations& texts, std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const VpnOwnedByOtherAccount&) {
        // Empty text means that no error is shown for this case.
        return {};
    } catch (const VpnPermissionDenied&) {
        return keyed("homeVpnPermissionDenied", texts.homeVpnPermissionDenied());
    } catch (const VpnHelperMissing&) {
        return keyed("homeVpnHelperMissing", texts.homeVpnHelperMissing());
    } catch (...) {
        return verbatim(failureText(std::current_exception()));
    }
}

// Status 409 alone is not enough, since createAccount() also receives it for a login that is
// taken. The phrase, Russian for "to another account", tells them apart, so it must match the
// server's wording, including letter case.
bool PremiumScreenModel::isBoundToOtherAccount(const BillingApiException& error)
{
    return error.statusCode() == 409 && error.message().contains(QStringLiteral("другому аккаунту"));
}

// --- the credentials card ------------------------------------------------------

QCoro::Task<void> PremiumScreenModel::showLoginQr()
{
    QPointer<PremiumScreenModel> self(this);
    const auto& account = _deps.activeAccount.state();
    if (!account.value() || !*account.value())
        co_return;
    // Copied before the first wait, because the account state may be reloaded while the password
    // is read or a dialog is open.
    const QString login = loginOf((*account.value())->email);
    auto reading = _deps.routing.getAccountPassword();
    QString password = (co_await reading).value_or(QString());
    if (!self)
        co_return;
    if (password.isEmpty()) {
        auto asking = _dialogs.promptQrPassword(randomPassword());
        const std::optional<QString> answer = co_await asking;
        if (!self)
            co_return;
        if (answer && !answer->trimmed().isEmpty()) {
            const QString chosen = answer->trimmed();
            setBusy(true);
            try {
                // The server is told first and the password is stored locally only after it
                // accepts. The local password variable is set last, so a failure in either step
                // leaves it empty and the caption below falls back to the login-only hint.
                auto setting = _deps.billing.setPassword(clientId(), chosen);
                co_await setting;
                auto storing = _deps.routing.setAccountPassword(chosen);
                co_await storing;
                password = chosen;
                if (self) {
                    _password = chosen;
                    snack(keyed("premiumQrPasswordSaved", _texts.premiumQrPasswordSaved()));
                }
            } catch (...) {
                if (self)
                    _error = errorText(_texts, std::current_exception());
            }
            if (!self)
                co_return;
            setBusy(false);
        }
    }
    if (!self)
        co_return;
    const ShownText caption = password.isEmpty() ? keyed("premiumQrLoginOnlyHint", _texts.premiumQrLoginOnlyHint())
                                                 : keyed("premiumScanQrHint", _texts.premiumScanQrHint());
    auto showing = _dialogs.showQr(buildLoginQrPayload(login, password), caption);
    co_await showing;
    if (self)
        refresh();
}

QCoro::Task<void> PremiumScreenModel::setEmail()
{
    QPointer<PremiumScreenModel> self(this);
    auto asking =
        _dialogs.promptText(keyed("premiumEmailLabel", _texts.premiumEmailLabel()), AccountQuestions::Keyboard::email);
    const std::optional<QString> answer = co_await asking;
    // Cancelling and entering only blanks both end here, before busy is set, so an earlier error
    // stays on the page.
    if (!self || !answer || answer->trimmed().isEmpty())
        co_return;
    const QString email = answer->trimmed();
    setBusy(true);
    try {
        auto sending = _deps.billing.setContactEmail(clientId(), email);
        co_await sending;
        if (self)
            snack(keyed("premiumConfirmEmailSent", _texts.premiumConfirmEmailSent(email)));
    } catch (...) {
        if (self)
            _error = errorText(_texts, std::current_exception());
    }
    if (self)
        setBusy(false);
}

QCoro::Task<void> PremiumScreenModel::emailCredentials()
{
    QPointer<PremiumScreenModel> self(this);
    setBusy(true);
    try {
        auto reading = _deps.routing.getAccountPassword();
        const QString password = (co_await reading).value_or(QString());
        auto sending = _deps.billing.emailCredentials(clientId(), password);
        // The service can answer false without throwing. That is reported as a snack, while
        // exceptions become the page's error text.
        const bool sent = co_await sending;
        if (self)
            snack(sent ? keyed("premiumCredsSent", _texts.premiumCredsSent())
                       : keyed("premiumCredsSendFailed", _texts.premiumCredsSendFailed()));
    } catch (const BillingApiException& error) {
        if (self)
            _error = error.statusCode() == 400 ? keyed("premiumSetEmailFirst", _texts.premiumSetEmailFirst())
                                               : verbatim(error.message());
    } catch (...) {
        if (self)
            _error = errorText(_texts, std::current_exception());
    }
    if (self)
        setBusy(false);
}

// Opens a one-time sign-in address for the cabinet, or the fallback page when none can be had. It
// does not touch busy or _error, so deleteAccount() can call it in the middle of its own busy
// period.
QCoro::Task<void> PremiumScreenModel::openCabinet()
{
    QPointer<PremiumScreenModel> self(this);
    QUrl address = _fallbackPage;
    try {
        auto asking = _deps.billing.cabinetLoginUrl(clientId());
        const QUrl oneTime(co_await asking, QUrl::StrictMode);
        // Only a well-formed web address replaces the fallback. Strict parsing makes a malformed
        // answer invalid, and the scheme test keeps any other kind of link from being handed to
        // the platform.
        if (oneTime.isValid() &&
            (oneTime.scheme() == QLatin1String("https") || oneTime.scheme() == QLatin1String("http")))
            address = oneTime;
    } catch (...) {
        address = _fallbackPage;
    }
    if (self)
        _deps.platform.openUrl(address);
}

// --- signing in ----------------------------------------------------------------

QCoro::Task<bool> PremiumScreenModel::switchedToKnownSlot(QString email)
{
    QPointer<PremiumScreenModel> self(this);
    auto switching = _deps.routing.switchToExistingAccountSlot(email);
    const std::optional<QString> slot = co_await switching;
    if (!slot)
        co_return false;
    // The slots are reconciled before the active slot id is invalidated and the account refreshed,
    // so the reloads see the slot that was switched to.
    _deps.core.reconcileSlots();
    _deps.activeSlotId.invalidate();
    if (self) {
        refresh();
        snack(keyed("premiumAccountAlreadyAdded", _texts.premiumAccountAlreadyAdded()));
    }
    co_return true;
}

QCoro::Task<void> PremiumScreenModel::promptLink()
{
    QPointer<PremiumScreenModel> self(this);
    auto asking = _dialogs.chooseLink();
    const std::optional<AccountQuestions::LinkChoice> choice = co_await asking;
    if (!self || !choice)
        co_return;
    if (*choice == AccountQuestions::LinkChoice::login) {
        auto login = loginAsOther();
        co_await login;
    } else {
        auto code = linkByCode();
        co_await code;
    }
}

QCoro::Task<void> PremiumScreenModel::loginAsOther(std::optional<QString> initialLogin)
{
    QPointer<PremiumScreenModel> self(this);
    auto asking = _dialogs.promptLogin(initialLogin.value_or(QString()), _isTv);
    const std::optional<Credentials> credentials = co_await asking;
    if (!self || !credentials)
        co_return;
    setBusy(true);
    // A catch block may not contain co_await, so the handlers only record what to show and the
    // dialogs are opened after the try. At most one of the two texts is set.
    std::optional<QString> dialogText;
    std::optional<QString> boundMessage;
    try {
        auto known = switchedToKnownSlot(credentials->login);
        if (co_await known) {
            // This early return skips the setBusy(false) at the end, so busy has to be cleared
            // here.
            if (self)
                setBusy(false);
            co_return;
        }
        auto signingIn = _deps.billing.appLogin(clientId(), credentials->login, credentials->password);
        const AppLoginResult result = co_await signingIn;
        RoutingRepository& routing = _deps.routing;
        auto email = routing.setAccountEmail(result.accountEmail);
        co_await email;
        auto join = _deps.core.activeFileServerCtrl().markAccountJoin();
        co_await join;
        auto password = routing.setAccountPassword(credentials->password);
        co_await password;
        auto tokens = routing.setTokens(result.accessToken, result.refreshToken);
        co_await tokens;
        // Comes after the email, password and tokens have been stored, so the configuration is
        // refreshed with the new sign-in in place.
        auto config = _deps.vpn.refreshConfigAfterLogin();
        co_await config;
        if (self) {
            // Follows the same rule as reloadPassword(): an empty password is kept as no password.
            _password = credentials->password.isEmpty() ? std::nullopt : std::optional(credentials->password);
            refresh();
            snack(keyed("premiumLoggedIn", _texts.premiumLoggedIn(result.accountEmail)));
        }
    } catch (const BillingApiException& error) {
        if (isBoundToOtherAccount(error))
            boundMessage = error.message();
        else
            dialogText = error.message();
    } catch (...) {
        dialogText = failureText(std::current_exception());
    }
    if (!self)
        co_return;
    if (boundMessage) {
        auto offering = offerBoundRecovery(*boundMessage);
        co_await offering;
    } else if (dialogText) {
        auto showing = _dialogs.showLoginError(*dialogText);
        co_await showing;
    }
    if (self)
        setBusy(false);
}

QCoro::Task<void> PremiumScreenModel::linkByCode()
{
    QPointer<PremiumScreenModel> self(this);
    auto asking = _dialogs.promptText(keyed("premiumCodeFromQuillet", _texts.premiumCodeFromQuillet()),
                                      AccountQuestions::Keyboard::text);
    const std::optional<QString> answer = co_await asking;
    if (!self || !answer || answer->trimmed().isEmpty())
        co_return;
    setBusy(true);
    // Kept for after the try, where waiting on the recovery dialog is allowed. Other failures go
    // to the page's error text here, not to a dialog as in loginAsOther().
    std::optional<QString> boundMessage;
    try {
        auto linking = _deps.billing.linkIdentityByCode(clientId(), answer->trimmed());
        const LinkIdentityResult result = co_await linking;
        RoutingRepository& routing = _deps.routing;
        auto email = routing.setAccountEmail(result.accountEmail);
        co_await email;
        auto join = _deps.core.activeFileServerCtrl().markAccountJoin();
        co_await join;
        auto known = switchedToKnownSlot(result.accountEmail);
        if (!co_await known) {
            auto tokens = routing.setTokens(result.accessToken, result.refreshToken);
            co_await tokens;
            auto config = _deps.vpn.refreshConfigAfterLogin();
            co_await config;
            if (self) {
                refresh();
                snack(keyed("premiumLinkedToQuillet", _texts.premiumLinkedToQuillet(result.accountEmail)));
            }
        }
    } catch (const BillingApiException& error) {
        if (isBoundToOtherAccount(error))
            boundMessage = error.message();
        else if (self)
            _error = error.statusCode() == 404 ? keyed("premiumInvalidCode", _texts.premiumInvalidCode())
                                               : verbatim(error.message());
    } catch (...) {
        if (self)
            _error = errorText(_texts, std::current_exception());
    }
    if (self && boundMessage) {
        auto offering = offerBoundRecovery(*boundMessage);
        co_await offering;
    }
    if (self)
        setBusy(false);
}

QCoro::Task<void> PremiumScreenModel::createAccount()
{
    QPointer<PremiumScreenModel> self(this);
    QString suggestion;
    try {
        auto suggesting = _deps.billing.suggestLogin();
        suggestion = co_await suggesting;
    } catch (...) {
        // The suggestion is only a convenience. If it cannot be fetched, the dialog opens with an
        // empty login and no error is shown.
        suggestion.clear();
    }
    if (!self)
        co_return;
    auto asking = _dialogs.promptCreateAccount(suggestion, _isTv);
    const std::optional<Credentials> credentials = co_await asking;
    if (!self || !credentials)
        co_return;
    setBusy(true);
    std::optional<QString> boundMessage;
    try {
        auto creating = _deps.billing.createAccount(clientId(), credentials->password, credentials->login);
        const LinkIdentityResult result = co_await creating;
        RoutingRepository& routing = _deps.routing;
        auto email = routing.setAccountEmail(result.accountEmail);
        co_await email;
        auto tokens = routing.setTokens(result.accessToken, result.refreshToken);
        co_await tokens;
        auto password = routing.setAccountPassword(credentials->password);
        co_await password;
        if (self) {
            _password = credentials->password;
            refresh();
            snack(keyed("premiumAccountCreated", _texts.premiumAccountCreated(result.accountEmail)));
        }
    } catch (const BillingApiException& error) {
        // The test for a device bound elsewhere must come first. Both cases can carry status 409,
        // and without it a bound device would be reported as a login already taken.
        if (isBoundToOtherAccount(error))
            boundMessage = error.message();
        else if (self)
            _error = error.statusCode() == 409 ? keyed("premiumLoginTaken", _texts.premiumLoginTaken())
                                               : verbatim(error.message());
    } catch (...) {
        if (self)
            _error = errorText(_texts, std::current_exception());
    }
    if (self && boundMessage) {
        auto offering = offerBoundRecovery(*boundMessage);
        co_await offering;
    }
    if (self)
        setBusy(false);
}

QCoro::Task<void> PremiumScreenModel::openQrLink(QrLinkMode mode)
{
    QPointer<PremiumScreenModel> self(this);
    auto opening = _dialogs.openQrLink(mode);
    const std::optional<AppLoginResult> result = co_await opening;
    if (self && result) {
        auto applying = applyLogin(*result);
        co_await applying;
    }
}

// Completes a sign-in whose tokens were already obtained through the QR dialog, so there is no
// billing call here. The result is taken by value because it is read again after several waits.
QCoro::Task<void> PremiumScreenModel::applyLogin(AppLoginResult result)
{
    QPointer<PremiumScreenModel> self(this);
    std::optional<QString> dialogText;
    try {
        auto known = switchedToKnownSlot(result.accountEmail);
        // Busy is not set yet at this point, so returning here leaves nothing to undo.
        if (co_await known)
            co_return;
        if (!self)
            co_return;
        setBusy(true);
        RoutingRepository& routing = _deps.routing;
        auto email = routing.setAccountEmail(result.accountEmail);
        co_await email;
        auto join = _deps.core.activeFileServerCtrl().markAccountJoin();
        co_await join;
        auto tokens = routing.setTokens(result.accessToken, result.refreshToken);
        co_await tokens;
        auto config = _deps.vpn.refreshConfigAfterLogin();
        co_await config;
        if (self) {
            refresh();
            snack(keyed("premiumLoggedIn", _texts.premiumLoggedIn(result.accountEmail)));
        }
    } catch (...) {
        dialogText = failureText(std::current_exception());
    }
    if (self && dialogText) {
        auto showing = _dialogs.showLoginError(*dialogText);
        co_await showing;
    }
    if (self)
        setBusy(false);
}

// The device is bound to another account: the dialog offers to recover
// that account, which runs when the user agrees.
QCoro::Task<void> PremiumScreenModel::offerBoundRecovery(QString message)
{
    QPointer<PremiumScreenModel> self(this);
    auto bound = _dialogs.showBoundDevice(message);
    // The wait binds tighter than the && operator, so the answer arrives first and self is tested
    // afterwards, when the model may already be gone.
    if (co_await bound && self) {
        auto recovering = recoverBoundAccount();
        co_await recovering;
    }
}

QCoro::Task<void> PremiumScreenModel::recoverBoundAccount()
{
    QPointer<PremiumScreenModel> self(this);
    setBusy(true);
    try {
        auto recovering = _deps.billing.recoverBound(clientId());
        const RecoverBoundResult result = co_await recovering;
        if (!self)
            co_return;
        const QString masked = result.emailMasked.value_or(QString());
        // hasEmail is tested first, so emailSent matters only for an account that has an address.
        // With hasEmail true and emailSent false, the text says that the address is unavailable
        // and shows its masked form.
        const ShownText message =
            !result.hasEmail   ? keyed("premiumRecoverNoEmail", _texts.premiumRecoverNoEmail())
            : result.emailSent ? keyed("premiumRecoverEmailSent", _texts.premiumRecoverEmailSent(masked))
                               : keyed("premiumRecoverEmailUnavailable", _texts.premiumRecoverEmailUnavailable(masked));
        auto showing = _dialogs.showRecoverResult(message);
        co_await showing;
    } catch (...) {
        if (self)
            _error = errorText(_texts, std::current_exception());
    }
    if (self)
        setBusy(false);
}

// --- devices and the account -----------------------------------------------------

QCoro::Task<void> PremiumScreenModel::renameDevice(qint64 deviceId)
{
    QPointer<PremiumScreenModel> self(this);
    const std::optional<BillingAccountDevice> item = device(deviceId);
    if (!item)
        co_return;
    // An unnamed device starts the dialog with an empty field, not with the ip that its card shows
    // as a name.
    const QString current = item->name.value_or(QString());
    auto asking = _dialogs.promptDeviceName(current);
    const std::optional<QString> answer = co_await asking;
    if (!self || !answer)
        co_return;
    // Blanks are trimmed before the cut, so they do not use up the limit: 3 leading blanks and 130
    // characters become the first 128 of those characters. An empty or unchanged name makes no
    // request.
    const QString name = answer->trimmed().left(128);
    if (name.isEmpty() || name == current)
        co_return;
    setBusy(true);
    try {
        auto renaming = _deps.billing.renameDevice(clientId(), deviceId, name);
        co_await renaming;
        if (self)
            refresh();
    } catch (...) {
        if (self)
            _error = errorText(_texts, std::current_exception());
    }
    if (self)
        setBusy(false);
}

QCoro::Task<void> PremiumScreenModel::deleteDevice(qint64 deviceId)
{
    QPointer<PremiumScreenModel> self(this);
    const std::optional<BillingAccountDevice> item = device(deviceId);
    if (!item)
        co_return;
    auto asking = _dialogs.confirm(keyed("premiumDeleteDeviceTitle", _texts.premiumDeleteDeviceTitle()),
                                   _texts.premiumDeleteDeviceBody(FileNameText::isolated(deviceName(*item))),
                                   _texts.premiumDelete());
    const std::optional<bool> yes = co_await asking;
    // The answer is an optional, and an empty one also differs from true. Closing the dialog
    // without choosing therefore counts as a no.
    if (!self || yes != true)
        co_return;
    setBusy(true);
    try {
        auto deleting = _deps.billing.deleteDevice(clientId(), deviceId);
        co_await deleting;
        if (self)
            refresh();
    } catch (const BillingApiException& error) {
        // Status 404 means that the device is already gone, so the list is reloaded as after a
        // success and the text explains why. refresh() does not clear _error, and the closing
        // setBusy(false) shows it.
        if (self && error.statusCode() == 404) {
            refresh();
            _error = keyed("premiumDeviceAlreadyRemoved", _texts.premiumDeviceAlreadyRemoved());
        } else if (self) {
            _error = verbatim(error.message());
        }
    } catch (...) {
        if (self)
            _error = errorText(_texts, std::current_exception());
    }
    if (self)
        setBusy(false);
}

// Clears the stored email, password and tokens by writing null. The repository is bound to a local
// reference first, so the steps after a wait do not reach through the model. The copy in _password
// is left for the caller to reset.
QCoro::Task<void> PremiumScreenModel::forgetCredentials()
{
    RoutingRepository& routing = _deps.routing;
    auto email = routing.setAccountEmail(std::nullopt);
    co_await email;
    auto password = routing.setAccountPassword(std::nullopt);
    co_await password;
    auto tokens = routing.setTokens(std::nullopt, std::nullopt);
    co_await tokens;
}

QCoro::Task<void> PremiumScreenModel::deleteCurrentDevice(qint64 deviceId)
{
    QPointer<PremiumScreenModel> self(this);
    const std::optional<BillingAccountDevice> item = device(deviceId);
    if (!item)
        co_return;
    auto asking = _dialogs.confirm(keyed("premiumDeleteThisDeviceTitle", _texts.premiumDeleteThisDeviceTitle()),
                                   _texts.premiumDeleteThisDeviceBody(FileNameText::isolated(deviceName(*item))),
                                   _texts.premiumDeleteAndLogout());
    const std::optional<bool> yes = co_await asking;
    if (!self || yes != true)
        co_return;
    setBusy(true);
    try {
        // The server comes first: if it refuses, the exception skips forgetCredentials() and the
        // user stays signed in on this device.
        auto deleting = _deps.billing.deleteDevice(clientId(), deviceId);
        co_await deleting;
        auto forgetting = forgetCredentials();
        co_await forgetting;
        if (self) {
            _password.reset();
            refresh();
            snack(keyed("premiumDeviceDeletedLoggedOut", _texts.premiumDeviceDeletedLoggedOut()));
        }
    } catch (...) {
        if (self)
            _error = errorText(_texts, std::current_exception());
    }
    if (self)
        setBusy(false);
}

// Signs out on the server and then forgets the local credentials. If the server call fails, the
// credentials stay and the error is shown, so the user can try again.
QCoro::Task<void> PremiumScreenModel::logout()
{
    QPointer<PremiumScreenModel> self(this);
    auto asking = _dialogs.confirm(keyed("premiumLogoutTitle", _texts.premiumLogoutTitle()), _texts.premiumLogoutBody(),
                                   _texts.premiumLogout());
    const std::optional<bool> yes = co_await asking;
    if (!self || yes != true)
        co_return;
    setBusy(true);
    try {
        auto leaving = _deps.billing.logout(clientId());
        co_await leaving;
        auto forgetting = forgetCredentials();
        co_await forgetting;
        if (self) {
            _password.reset();
            refresh();
            snack(keyed("premiumLoggedOut", _texts.premiumLoggedOut()));
        }
    } catch (...) {
        if (self)
            _error = errorText(_texts, std::current_exception());
    }
    if (self)
        setBusy(false);
}

QCoro::Task<void> PremiumScreenModel::deleteAccount()
{
    QPointer<PremiumScreenModel> self(this);
    // Busy is set before the question here, so the page's controls are held back while the dialog
    // is open. A refusal must therefore clear it again, which the other confirmed actions need not
    // do.
    setBusy(true);
    auto asking = _dialogs.confirm(keyed("premiumDeleteAccountTitle", _texts.premiumDeleteAccountTitle()),
                                   _texts.premiumDeleteAccountBody(), _texts.premiumDelete());
    const std::optional<bool> yes = co_await asking;
    if (!self)
        co_return;
    if (yes != true) {
        setBusy(false);
        co_return;
    }
    bool openCabinetPage = false;
    try {
        auto deleting = _deps.billing.deleteAccount(clientId());
        co_await deleting;
        auto forgetting = forgetCredentials();
        co_await forgetting;
        if (self) {
            _password.reset();
            refresh();
            snack(keyed("premiumAccountDeleted", _texts.premiumAccountDeleted()));
        }
    } catch (const BillingApiException& error) {
        // Status 409 leads to the cabinet page in place of an error. The flag carries the decision
        // out of the handler, where co_await is not allowed.
        if (error.statusCode() == 409)
            openCabinetPage = true;
        else if (self)
            _error = verbatim(error.message());
    } catch (...) {
        if (self)
            _error = errorText(_texts, std::current_exception());
    }
    if (self && openCabinetPage) {
        auto opening = openCabinet();
        co_await opening;
    }
    if (self)
        setBusy(false);
}

} // namespace orbvane
