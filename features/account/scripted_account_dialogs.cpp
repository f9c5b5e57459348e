/*
 * Stands in for the account dialogs with answers read from _script, opening no windows. No method
 * awaits anything, so a flow under test runs through without user input. What would have been
 * shown is kept in _shown, _qr, _qrLinks, _generated and _suggested for later inspection. Several
 * prompts are recorded in _shown only when the script has no answer for them, so an absent entry
 * doesn't mean the prompt was never asked.
 */
#include "features/account/scripted_account_dialogs.h"

namespace orbvane {

std::optional<ScriptedAccountDialogs::Shown> ScriptedAccountDialogs::lastShown() const
{
    if (_shown.isEmpty())
        return std::nullopt;
    return _shown.last();
}

// Three outcomes: dismiss gives none, otherwise the scripted yes is returned, and an unset yes
// counts as false.
QCoro::Task<std::optional<bool>> ScriptedAccountDialogs::confirm(ShownText title, QString body, QString confirmLabel)
{
    Q_UNUSED(confirmLabel);
    _shown.append({title.key, body});
    co_return _script.dismiss ? std::nullopt : std::optional(_script.yes.value_or(false));
}

QCoro::Task<std::optional<QString>> ScriptedAccountDialogs::promptText(ShownText label, Keyboard keyboard)
{
    Q_UNUSED(keyboard);
    // Dismissal wins over a scripted answer. Only this unanswered path is recorded; an answered
    // prompt leaves no entry in _shown.
    if (_script.dismiss || !_script.answer) {
        _shown.append({label.key, QString()});
        co_return std::nullopt;
    }
    co_return _script.answer->trimmed();
}

// The script is read in a fixed order: dismiss, then a typed answer, then yes. With answer " ab "
// and yes both set, the result is "ab" and the generated password is not used.
QCoro::Task<std::optional<QString>> ScriptedAccountDialogs::promptQrPassword(QString generated)
{
    _generated = generated;
    _shown.append({QStringLiteral("premiumQrNeedPasswordTitle"), QString()});
    if (_script.dismiss)
        co_return std::nullopt;
    if (_script.answer)
        co_return _script.answer->trimmed();
    // "Set password" keeps the generated one; "Login only" answers none.
    if (_script.yes == true)
        co_return generated;
    co_return std::nullopt;
}

QCoro::Task<> ScriptedAccountDialogs::showQr(QString payload, ShownText caption)
{
    _qr = ShownQr{payload, caption};
    co_return;
}

QCoro::Task<std::optional<AccountDialogs::LinkChoice>> ScriptedAccountDialogs::chooseLink()
{
    _shown.append({QStringLiteral("premiumLinkQuilletTitle"), QString()});
    co_return _script.dismiss ? std::nullopt : _script.link;
}

// Only the scripted credentials decide here; dismiss isn't consulted, so a cancelled login is
// scripted by leaving them unset.
QCoro::Task<std::optional<Credentials>> ScriptedAccountDialogs::promptLogin(QString initialLogin, bool tv)
{
    Q_UNUSED(initialLogin);
    Q_UNUSED(tv);
    if (!_script.credentials)
        _shown.append({QStringLiteral("premiumLoginAsOtherTitle"), QString()});
    co_return _script.credentials;
}

QCoro::Task<std::optional<Credentials>> ScriptedAccountDialogs::promptCreateAccount(QString suggestedLogin, bool tv)
{
    Q_UNUSED(tv);
    _suggested = suggestedLogin;
    if (!_script.credentials)
        _shown.append({QStringLiteral("premiumCreateAccount"), QString()});
    co_return _script.credentials;
}

QCoro::Task<std::optional<QString>> ScriptedAccountDialogs::promptDeviceName(QString currentName)
{
    Q_UNUSED(currentName);
    if (!_script.deviceName)
        _shown.append({QStringLiteral("premiumRenameDeviceTitle"), QString()});
    // Trimmed like the other typed answers, so a name of spaces comes back as an empty string, not
    // as none.
    co_return _script.deviceName ? std::optional(_script.deviceName->trimmed()) : std::nullopt;
}

QCoro::Task<bool> ScriptedAccountDialogs::showBoundDevice(QString serverMessage)
{
    _shown.append({QStringLiteral("premiumBoundDeviceTitle"), serverMessage});
    // An unset yes compares unequal to true, so only an explicit yes without dismiss accepts.
    co_return !_script.dismiss && _script.yes == true;
}

QCoro::Task<> ScriptedAccountDialogs::showRecoverResult(ShownText message)
{
    _shown.append({QStringLiteral("premiumRecoverTitle"), message.text});
    co_return;
}

QCoro::Task<> ScriptedAccountDialogs::showLoginError(QString message)
{
    _shown.append({QStringLiteral("miscGotIt"), message});
    co_return;
}

// Records the mode in _qrLinks rather than _shown, so lastShown() doesn't see this call.
QCoro::Task<std::optional<AppLoginResult>> ScriptedAccountDialogs::openQrLink(QrLinkMode mode)
{
    _qrLinks.append(mode);
    co_return _script.qrLinkResult;
}

QCoro::Task<std::optional<bool>> ScriptedAccountDialogs::approveDevice(AppLinkInfo info)
{
    _shown.append({QStringLiteral("qrLinkApproveTitle"), info.deviceName});
    co_return _script.dismiss ? std::nullopt : std::optional(_script.yes.value_or(false));
}

} // namespace orbvane
