/*
 * Answers each question at once from the script and keeps a record of it for later checks. No
 * method waits for anything, so the script must be filled in before the question is asked.
 * Recorded dialogs form one list in the order they were asked, while the QR code, the generated
 * password and the suggested login have fields of their own that hold just the latest value.
 */
#include "tests/support/doubles/recording_account_questions.h"

namespace orbvane::test {

std::optional<RecordingAccountQuestions::Shown> RecordingAccountQuestions::lastShown() const
{
    // QList's last() needs a non-empty list.
    if (_shown.isEmpty())
        return std::nullopt;
    return _shown.last();
}

QCoro::Task<std::optional<bool>> RecordingAccountQuestions::confirm(ShownText title, QString body, QString confirmLabel)
{
    Q_UNUSED(confirmLabel);
    _shown.append({title.key, body});
    // dismiss wins over yes, and an unset yes counts as a refusal: the caller gets false, not
    // none.
    co_return _script.dismiss ? std::nullopt : std::optional(_script.yes.value_or(false));
}

QCoro::Task<std::optional<QString>> RecordingAccountQuestions::promptText(ShownText label, Keyboard keyboard)
{
    Q_UNUSED(keyboard);
    // Dismissing also overrides a scripted answer, so the prompt then counts as opened.
    if (_script.dismiss || !_script.answer) {
        _shown.append({label.key, QString()});
        co_return std::nullopt;
    }
    co_return _script.answer->trimmed();
}

QCoro::Task<std::optional<QString>> RecordingAccountQuestions::promptQrPassword(QString generated)
{
    // Stored before an answer is chosen, so generatedPassword() is filled even when the prompt is
    // dismissed.
    _generated = generated;
    _shown.append({QStringLiteral("premiumQrNeedPasswordTitle"), QString()});
    if (_script.dismiss)
        co_return std::nullopt;
    // A scripted answer beats yes: with answer " abc " and yes true the result is "abc", not the
    // generated password.
    if (_script.answer)
        co_return _script.answer->trimmed();
    // "Set password" keeps the generated one; "Login only" answers none.
    if (_script.yes == true)
        co_return generated;
    co_return std::nullopt;
}

QCoro::Task<> RecordingAccountQuestions::showQr(QString payload, ShownText caption)
{
    _qr = ShownQr{payload, caption};
    co_return;
}

QCoro::Task<std::optional<AccountQuestions::LinkChoice>> RecordingAccountQuestions::chooseLink()
{
    _shown.append({QStringLiteral("premiumLinkQuilletTitle"), QString()});
    co_return _script.dismiss ? std::nullopt : _script.link;
}

QCoro::Task<std::optional<Credentials>> RecordingAccountQuestions::promptLogin(QString initialLogin, bool tv)
{
    Q_UNUSED(initialLogin);
    Q_UNUSED(tv);
    // dismiss is not consulted here: scripted credentials are returned even when it is set.
    if (!_script.credentials)
        _shown.append({QStringLiteral("premiumLoginAsOtherTitle"), QString()});
    co_return _script.credentials;
}

QCoro::Task<std::optional<Credentials>> RecordingAccountQuestions::promptCreateAccount(QString suggestedLogin, bool tv)
{
    Q_UNUSED(tv);
    _suggested = suggestedLogin;
    if (!_script.credentials)
        _shown.append({QStringLiteral("premiumCreateAccount"), QString()});
    co_return _script.credentials;
}

QCoro::Task<std::optional<QString>> RecordingAccountQuestions::promptDeviceName(QString currentName)
{
    Q_UNUSED(currentName);
    if (!_script.deviceName)
        _shown.append({QStringLiteral("premiumRenameDeviceTitle"), QString()});
    // " Tablet " gives "Tablet"; a name made of blanks gives an empty string, not none.
    co_return _script.deviceName ? std::optional(_script.deviceName->trimmed()) : std::nullopt;
}

QCoro::Task<bool> RecordingAccountQuestions::showBoundDevice(QString serverMessage)
{
    _shown.append({QStringLiteral("premiumBoundDeviceTitle"), serverMessage});
    // The result has no third state, so dismissing, an unset yes and a no all give false.
    co_return !_script.dismiss && _script.yes == true;
}

QCoro::Task<> RecordingAccountQuestions::showRecoverResult(ShownText message)
{
    _shown.append({QStringLiteral("premiumRecoverTitle"), message.text});
    co_return;
}

QCoro::Task<> RecordingAccountQuestions::showLoginError(QString message)
{
    _shown.append({QStringLiteral("miscGotIt"), message});
    co_return;
}

QCoro::Task<std::optional<AppLoginResult>> RecordingAccountQuestions::openQrLink(QrLinkMode mode)
{
    // Modes go to their own list, so lastShown() does not change here.
    _qrLinks.append(mode);
    co_return _script.qrLinkResult;
}

QCoro::Task<std::optional<bool>> RecordingAccountQuestions::approveDevice(AppLinkInfo info)
{
    _shown.append({QStringLiteral("qrLinkApproveTitle"), info.deviceName});
    co_return _script.dismiss ? std::nullopt : std::optional(_script.yes.value_or(false));
}

} // namespace orbvane::test
