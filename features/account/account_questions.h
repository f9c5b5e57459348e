#pragma once

#include "core/network/app_link_info.h"
#include "core/network/app_login_result.h"
#include "features/account/shown_text.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orbvane {

// A login and password the user gave to sign in or to create an account.
struct Credentials {
    QString login;
    QString password;

    friend bool operator==(const Credentials&, const Credentials&) = default;
};

enum class QrLinkMode { signIn, addDevice };

// The questions the account screens ask while an operation waits: the page
// answers them with the kit's dialogs, tests and the devtool from a
// script. Every answer may be none (the dialog was dismissed, or the
// screen went meanwhile), which callers take as a no.
class AccountQuestions {
public:
    enum class LinkChoice { login, code };
    enum class Keyboard { text, email };

    virtual ~AccountQuestions() = default;

    // A title, a body, "Cancel" and the confirm button (CONFIRM_LABEL).
    virtual QCoro::Task<std::optional<bool>> confirm(ShownText title, QString body, QString confirmLabel) = 0;
    // One text field titled by LABEL: the trimmed text on "OK".
    virtual QCoro::Task<std::optional<QString>> promptText(ShownText label, Keyboard keyboard) = 0;
    // The password for the sign-in QR, prefilled with a generated one: the
    // trimmed text on "Set password", none on "Login only".
    virtual QCoro::Task<std::optional<QString>> promptQrPassword(QString generated) = 0;
    virtual QCoro::Task<> showQr(QString payload, ShownText caption) = 0;
    // Sign in with login, or with a messenger code.
    virtual QCoro::Task<std::optional<LinkChoice>> chooseLink() = 0;
    // The login dialog: the trimmed login and the password as typed.
    virtual QCoro::Task<std::optional<Credentials>> promptLogin(QString initialLogin, bool tv) = 0;
    // The creation dialog: the trimmed login and the trimmed password.
    virtual QCoro::Task<std::optional<Credentials>> promptCreateAccount(QString suggestedLogin, bool tv) = 0;
    // The rename dialog: the trimmed new name.
    virtual QCoro::Task<std::optional<QString>> promptDeviceName(QString currentName) = 0;
    // The bound-device dialog: true for "Recover access".
    virtual QCoro::Task<bool> showBoundDevice(QString serverMessage) = 0;
    virtual QCoro::Task<> showRecoverResult(ShownText message) = 0;
    virtual QCoro::Task<> showLoginError(QString message) = 0;
    // The QR linking page: the sign-in it closed with, if any.
    virtual QCoro::Task<std::optional<AppLoginResult>> openQrLink(QrLinkMode mode) = 0;
    // The approval dialog of the linking page: true for "Connect".
    virtual QCoro::Task<std::optional<bool>> approveDevice(AppLinkInfo info) = 0;
};

} // namespace orbvane
