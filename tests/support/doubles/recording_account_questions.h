#pragma once

#include "features/account/account_questions.h"

#include <QList>

#include <optional>

namespace orbvane::test {

// Answers the account screens' questions from a script, for the devtool and
// the tests, and records what was asked. A confirmation answers `yes`, or
// none when dismissing; a text prompt answers `answer`; the login and
// creation dialogs answer `credentials`. The dialogs that an action's own
// arguments answer (login, creation, rename, a text prompt) are not
// recorded as opened.
class RecordingAccountQuestions : public AccountQuestions {
public:
    struct Script {
        std::optional<QString> answer;
        std::optional<bool> yes;
        bool dismiss = false;
        std::optional<Credentials> credentials;
        std::optional<QString> deviceName;
        std::optional<LinkChoice> link;
        std::optional<AppLoginResult> qrLinkResult;
    };
    // One dialog that was shown: its title key (the login error dialog's
    // is its button's, "miscGotIt") and its text.
    struct Shown {
        QString titleKey;
        QString text;
    };
    struct ShownQr {
        QString payload;
        ShownText caption;
    };

    RecordingAccountQuestions() = default;
    explicit RecordingAccountQuestions(Script script) : _script(std::move(script)) {}

    Script& script() { return _script; }
    const QList<Shown>& shown() const { return _shown; }
    std::optional<Shown> lastShown() const;
    const std::optional<ShownQr>& qr() const { return _qr; }
    // The prefilled password of the last QR password prompt.
    const QString& generatedPassword() const { return _generated; }
    const QString& suggestedLogin() const { return _suggested; }
    const QList<QrLinkMode>& qrLinksOpened() const { return _qrLinks; }

    QCoro::Task<std::optional<bool>> confirm(ShownText title, QString body, QString confirmLabel) override;
    QCoro::Task<std::optional<QString>> promptText(ShownText label, Keyboard keyboard) override;
    QCoro::Task<std::optional<QString>> promptQrPassword(QString generated) override;
    QCoro::Task<> showQr(QString payload, ShownText caption) override;
    QCoro::Task<std::optional<LinkChoice>> chooseLink() override;
    QCoro::Task<std::optional<Credentials>> promptLogin(QString initialLogin, bool tv) override;
    QCoro::Task<std::optional<Credentials>> promptCreateAccount(QString suggestedLogin, bool tv) override;
    QCoro::Task<std::optional<QString>> promptDeviceName(QString currentName) override;
    QCoro::Task<bool> showBoundDevice(QString serverMessage) override;
    QCoro::Task<> showRecoverResult(ShownText message) override;
    QCoro::Task<> showLoginError(QString message) override;
    QCoro::Task<std::optional<AppLoginResult>> openQrLink(QrLinkMode mode) override;
    QCoro::Task<std::optional<bool>> approveDevice(AppLinkInfo info) override;

private:
    Script _script;
    QList<Shown> _shown;
    std::optional<ShownQr> _qr;
    QString _generated;
    QString _suggested;
    QList<QrLinkMode> _qrLinks;
};

} // namespace orbvane::test
