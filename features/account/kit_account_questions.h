#pragma once

#include "features/account/account_questions.h"

#include <QPointer>
#include <QWidget>

namespace orbvane {

struct ScreenContext;

// The account screens' questions as the kit's dialogs over the window of
// the page that asks; the QR linking page is pushed over it. A dialog
// asked after the page went answers none.
class KitAccountQuestions : public AccountQuestions {
public:
    KitAccountQuestions(QWidget* page, const ScreenContext& context);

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
    QPointer<QWidget> _page;
    const ScreenContext& _context;
};

} // namespace orbvane
