/*
 * Asks the account screens' questions in dialogs, or on a pushed page, and hands each answer back
 * as the result of a coroutine. Each question first checks that its page still exists, then builds
 * the dialog from the context's texts, awaits it and, where there is a result, turns the closing
 * QVariant into a typed one. A button either carries a fixed value or leaves the answer to the
 * submit function, which reads the fields and may refuse them. After its await a question reads
 * the answer alone and no member; keep it so, since the page may be gone by then.
 */
#include "features/account/kit_account_questions.h"

#include "core/app/login_qr.h"
#include "core/diagnostics/error_reporter.h"
#include "features/account/account_form_dialog.h"
#include "features/account/credential_check.h"
#include "features/account/qr_link_screen.h"
#include "features/account/qr_scan.h"
#include "features/account/random_password.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/servers/qr_frame_source.h"
#include "features/servers/qr_scan_screen.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/confirm_dialog.h"
#include "features/widgets/error_alert_dialog.h"
#include "features/widgets/qr_dialog.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/tone_label.h"

#include <QLineEdit>

namespace orbvane {
namespace {

using Kind = AppButton::Kind;

// Packs the pair as a two-item list, login first, because a dialog closes with a single QVariant.
// credentialsOf reads the same positions, so the login "ann" and password "pass1" become ["ann",
// "pass1"] and come back unchanged; the order must change in both or in neither.
QVariant credentialsValue(const Credentials& credentials)
{
    return QVariantList{credentials.login, credentials.password};
}

// QVariantList::value gives an invalid QVariant past the end, so a value that holds no list yields
// two empty strings rather than a failed index. The callers therefore sort out a cancelled dialog
// before they come here.
std::optional<Credentials> credentialsOf(const std::optional<QVariant>& value)
{
    if (!value)
        return std::nullopt;
    const QVariantList pair = value->toList();
    return Credentials{pair.value(0).toString(), pair.value(1).toString()};
}

// The login dialog's scan: a sign-in QR with a password closes the dialog
// at once, one with the login alone fills the login field.
QCoro::Task<void> scanLogin(QPointer<AccountFormDialog> dialog, const ScreenContext* context)
{
    // The guarded dialog pointer and the context pointer are parameters taken by value, so they
    // live in the coroutine's frame and do not depend on the click handler that started it.
    auto scanning = QrScan::scanQr(dialog, QrScanScreen::scanner(*context), &context->snackBars, context->texts);
    const std::optional<QString> text = co_await std::move(scanning);
    // The dialog may have been closed while the scan ran, so it is checked before anything is
    // written to it. A scan without text leaves the form as it was.
    if (!dialog || !text)
        co_return;
    const std::optional<LoginQrCredentials> login = parseLoginQr(*text);
    // Any other QR leaves both fields alone and sets only the error line, so what was typed is
    // kept.
    if (!login) {
        dialog->setErrorText(context->texts.premiumNotLoginQr());
        co_return;
    }
    // This way out bypasses the dialog's submit function and its forLogin check. It closes with
    // the same list form, which is why promptLogin can read both kinds of answer with
    // credentialsOf.
    if (!login->password.isEmpty()) {
        dialog->finish(credentialsValue({login->login, login->password}));
        co_return;
    }
    // Field 0 is the login and field 1 the password, in the order promptLogin lists them. The
    // error line carries the hint that the password is still to be typed, and the focus moves
    // there.
    dialog->setValue(0, login->login);
    dialog->setErrorText(context->texts.premiumQrScannedLoginOnly());
    dialog->focusField(1);
}

} // namespace

KitAccountQuestions::KitAccountQuestions(QWidget* page, const ScreenContext& context) : _page(page), _context(context)
{
}

// Cancel closes with false and the confirming button with true, while a dialog that ends with no
// value gives none, so the caller can tell a refusal from no answer.
QCoro::Task<std::optional<bool>> KitAccountQuestions::confirm(ShownText title, QString body, QString confirmLabel)
{
    if (!_page)
        co_return std::nullopt;
    const AppLocalizations& texts = _context.texts;
    auto* dialog = new AccountFormDialog(
        _page,
        {QStringLiteral("accountConfirmDialog"),
         title.text,
         {body},
         {},
         {{QStringLiteral("accountConfirmCancel"), texts.premiumCancel(), Kind::Text, QVariant(false)},
          {QStringLiteral("accountConfirmYes"), confirmLabel, Kind::Filled, QVariant(true)}}},
        texts);
    const std::optional<QVariant> answer = co_await AccountFormDialog::ask(dialog);
    if (!answer)
        co_return std::nullopt;
    co_return answer->toBool();
}

// The label serves twice, as the dialog's title and as the caption of its field. The keyboard kind
// has no effect here.
QCoro::Task<std::optional<QString>> KitAccountQuestions::promptText(ShownText label, Keyboard keyboard)
{
    Q_UNUSED(keyboard);
    if (!_page)
        co_return std::nullopt;
    const AppLocalizations& texts = _context.texts;
    auto* dialog = new AccountFormDialog(
        _page,
        {QStringLiteral("accountTextPrompt"),
         label.text,
         {},
         {{QStringLiteral("accountTextPromptField"), label.text}},
         {{QStringLiteral("accountTextPromptCancel"), texts.premiumCancel(), Kind::Text, QVariant()},
          {QStringLiteral("accountTextPromptOk"), texts.myServerOk(), Kind::Filled, std::nullopt}},
         false,
         false},
        texts);
    // The OK button has no value of its own, so the answer is made here from the field: "  ab12 "
    // is answered as "ab12".
    dialog->setSubmit([](AccountFormDialog& form) { return QVariant(form.value(0).trimmed()); });
    const std::optional<QVariant> answer = co_await AccountFormDialog::ask(dialog);
    // Cancel carries an invalid QVariant, which is a value to the dialog but no answer to the
    // caller, so it ends the same way as no value.
    if (!answer || !answer->isValid() || answer->isNull())
        co_return std::nullopt;
    co_return answer->toString();
}

// The field opens with the generated password in it, ready to be accepted, edited or replaced. The
// login-only button carries an invalid QVariant and so ends as none, just like a dialog that
// closes with no value; the caller cannot tell these two apart.
QCoro::Task<std::optional<QString>> KitAccountQuestions::promptQrPassword(QString generated)
{
    if (!_page)
        co_return std::nullopt;
    const AppLocalizations& texts = _context.texts;
    auto* dialog = new AccountFormDialog(
        _page,
        {QStringLiteral("qrPasswordDialog"),
         texts.premiumQrNeedPasswordTitle(),
         {},
         {{QStringLiteral("qrPasswordField"), texts.premiumQrPasswordLabel(), generated}},
         {{QStringLiteral("qrPasswordLoginOnly"), texts.premiumQrOnlyLogin(), Kind::Text, QVariant()},
          {QStringLiteral("qrPasswordSet"), texts.premiumQrSetPassword(), Kind::Filled, std::nullopt}},
         false,
         false},
        texts);
    dialog->addExtra(new ToneLabel(texts.premiumQrNeedPasswordBody(), TextRole::BodySmall, ToneLabel::Tone::Hint));
    auto* dice = new AppButton(Kind::Text, AppIcons::icon(AppIcons::Name::Dice), texts.premiumQrGeneratePassword());
    dice->setObjectName(QStringLiteral("qrPasswordGenerate"));
    QPointer<AccountFormDialog> guard(dialog);
    // With the dialog as the connection's context object, the handler is dropped when the dialog
    // is destroyed. Each press overwrites whatever the field holds, typed text included.
    QObject::connect(dice, &AppButton::clicked, dialog, [guard] {
        if (guard)
            guard->setValue(0, randomPassword());
    });
    dialog->addExtra(dice);
    dialog->setSubmit([](AccountFormDialog& form) { return QVariant(form.value(0).trimmed()); });
    const std::optional<QVariant> answer = co_await AccountFormDialog::ask(dialog);
    if (!answer || answer->isNull())
        co_return std::nullopt;
    co_return answer->toString();
}

// There is no answer to return; the task ends when the QR dialog's own task does, so a caller can
// wait for it before going on.
QCoro::Task<> KitAccountQuestions::showQr(QString payload, ShownText caption)
{
    if (!_page)
        co_return;
    auto showing =
        showQrDialog(_page, payload, caption.text, _context.texts.premiumLoginOnOtherDevice(), _context.texts);
    co_await std::move(showing);
}

// Both buttons are choices with a number as their value, 0 for the login and 1 for the code. There
// is no cancel button, so none comes only from a dialog that ends with no value.
QCoro::Task<std::optional<AccountQuestions::LinkChoice>> KitAccountQuestions::chooseLink()
{
    if (!_page)
        co_return std::nullopt;
    const AppLocalizations& texts = _context.texts;
    auto* dialog = new AccountFormDialog(
        _page,
        {QStringLiteral("linkChoiceDialog"),
         texts.premiumLinkQuilletTitle(),
         {texts.premiumLinkQuilletBody()},
         {},
         {{QStringLiteral("linkChoiceLogin"), texts.premiumLoginByLogin(), Kind::Outlined, QVariant(0)},
          {QStringLiteral("linkChoiceCode"), texts.premiumEnterCode(), Kind::Outlined, QVariant(1)}}},
        texts);
    // One hint label explains both buttons, a line for each, in the order the buttons are listed.
    dialog->addExtra(new ToneLabel(texts.premiumLoginByLoginSub() + QStringLiteral("\n") + texts.premiumEnterCodeSub(),
                                   TextRole::BodySmall, ToneLabel::Tone::Hint));
    const std::optional<QVariant> answer = co_await AccountFormDialog::ask(dialog);
    if (!answer)
        co_return std::nullopt;
    // Any number but 0 counts as the code, so a third button would need its own branch here.
    co_return answer->toInt() == 0 ? LinkChoice::login : LinkChoice::code;
}

// The dialog can end in two ways with credentials: through the submit function, or through
// scanLogin when the scanned QR holds a password too.
QCoro::Task<std::optional<Credentials>> KitAccountQuestions::promptLogin(QString initialLogin, bool tv)
{
    if (!_page)
        co_return std::nullopt;
    const AppLocalizations& texts = _context.texts;
    auto* dialog = new AccountFormDialog(
        _page,
        {QStringLiteral("loginDialog"),
         texts.premiumLoginAsOtherTitle(),
         {},
         {{QStringLiteral("loginField"), texts.premiumEmailOrLogin(), initialLogin, texts.premiumLoginHelper()},
          {QStringLiteral("loginPassword"), texts.premiumPassword(), QString(), QString(), true}},
         {{QStringLiteral("loginCancel"), texts.premiumCancel(), Kind::Text, QVariant()},
          {QStringLiteral("loginSubmit"), texts.premiumLogin(), Kind::Filled, std::nullopt}},
         tv},
        texts);
    auto* scan = new AppButton(Kind::Text, AppIcons::icon(AppIcons::Name::QrCode), texts.premiumScanCode());
    scan->setObjectName(QStringLiteral("loginScan"));
    QPointer<AccountFormDialog> guard(dialog);
    const ScreenContext* context = &_context;
    // The handler captures the guard and the context's address rather than this, so a scan does
    // not depend on this object still being there. A click handler cannot await, hence the
    // detached run.
    QObject::connect(scan, &AppButton::clicked, dialog,
                     [guard, context] { ErrorReporter::runDetached(scanLogin(guard, context)); });
    dialog->addExtra(scan);
    // Returning no value refuses the submit: the error line is set and the fields can be corrected
    // in place. With valid input the packed pair becomes the answer.
    dialog->setSubmit([&texts](AccountFormDialog& form) -> std::optional<QVariant> {
        const CredentialCheck check = CredentialCheck::forLogin(texts, form.value(0), form.value(1));
        if (!check.credentials) {
            form.setErrorText(check.error.text);
            return std::nullopt;
        }
        return credentialsValue(*check.credentials);
    });
    const std::optional<QVariant> answer = co_await AccountFormDialog::ask(dialog);
    // Cancel must be filtered out before credentialsOf, which would turn its invalid QVariant into
    // a pair of empty strings, something the caller would take for real credentials.
    if (!answer || answer->isNull())
        co_return std::nullopt;
    co_return credentialsOf(answer);
}

// Runs like promptLogin but without a scan button, and checks with forNewAccount. A login left
// blank is accepted here and comes back as an empty string.
QCoro::Task<std::optional<Credentials>> KitAccountQuestions::promptCreateAccount(QString suggestedLogin, bool tv)
{
    if (!_page)
        co_return std::nullopt;
    const AppLocalizations& texts = _context.texts;
    auto* dialog = new AccountFormDialog(
        _page,
        {QStringLiteral("createDialog"),
         texts.premiumCreateAccount(),
         {},
         {{QStringLiteral("createLogin"), texts.premiumLoginField(), suggestedLogin, texts.premiumLoginAutoHelper()},
          {QStringLiteral("createPassword"), texts.premiumPasswordMin8(), QString(), texts.premiumPasswordHelper(),
           true}},
         {{QStringLiteral("createCancel"), texts.premiumCancel(), Kind::Text, QVariant()},
          {QStringLiteral("createSubmit"), texts.premiumCreate(), Kind::Filled, std::nullopt}},
         tv},
        texts);
    dialog->setSubmit([&texts](AccountFormDialog& form) -> std::optional<QVariant> {
        const CredentialCheck check = CredentialCheck::forNewAccount(texts, form.value(0), form.value(1));
        if (!check.credentials) {
            form.setErrorText(check.error.text);
            return std::nullopt;
        }
        return credentialsValue(*check.credentials);
    });
    const std::optional<QVariant> answer = co_await AccountFormDialog::ask(dialog);
    if (!answer || answer->isNull())
        co_return std::nullopt;
    co_return credentialsOf(answer);
}

QCoro::Task<std::optional<QString>> KitAccountQuestions::promptDeviceName(QString currentName)
{
    if (!_page)
        co_return std::nullopt;
    const AppLocalizations& texts = _context.texts;
    AccountFormDialog::Field field{QStringLiteral("renameField"), texts.premiumDeviceNameLabel(), currentName};
    // The limit belongs to the field; the submit function below only trims what the field gives
    // it.
    field.maxLength = 128;
    auto* dialog =
        new AccountFormDialog(_page,
                              {QStringLiteral("renameDialog"),
                               texts.premiumRenameDeviceTitle(),
                               {},
                               {field},
                               {{QStringLiteral("renameCancel"), texts.premiumCancel(), Kind::Text, QVariant()},
                                {QStringLiteral("renameSave"), texts.premiumSave(), Kind::Text, std::nullopt}}},
                              texts);
    dialog->setSubmit([](AccountFormDialog& form) { return QVariant(form.value(0).trimmed()); });
    const std::optional<QVariant> answer = co_await AccountFormDialog::ask(dialog);
    if (!answer || answer->isNull())
        co_return std::nullopt;
    co_return answer->toString();
}

// Only the recover button gives true. Close and a dialog that ends with no value both give false,
// so the caller needs no third case.
QCoro::Task<bool> KitAccountQuestions::showBoundDevice(QString serverMessage)
{
    if (!_page)
        co_return false;
    const AppLocalizations& texts = _context.texts;
    auto* dialog = new AccountFormDialog(
        _page,
        {QStringLiteral("boundDeviceDialog"),
         texts.premiumBoundDeviceTitle(),
         {texts.premiumBoundDeviceBody(serverMessage)},
         {},
         {{QStringLiteral("boundDeviceClose"), texts.premiumClose(), Kind::Text, QVariant(false)},
          {QStringLiteral("boundDeviceRecover"), texts.premiumRecoverAccess(), Kind::Filled, QVariant(true)}}},
        texts);
    const std::optional<QVariant> answer = co_await AccountFormDialog::ask(dialog);
    co_return answer && answer->toBool();
}

// The single button's value is dropped, since the caller only waits until the message has been
// dealt with.
QCoro::Task<> KitAccountQuestions::showRecoverResult(ShownText message)
{
    if (!_page)
        co_return;
    const AppLocalizations& texts = _context.texts;
    auto* dialog =
        new AccountFormDialog(_page,
                              {QStringLiteral("recoverDialog"),
                               texts.premiumRecoverTitle(),
                               {message.text},
                               {},
                               {{QStringLiteral("recoverOk"), texts.myServerOk(), Kind::Filled, QVariant(true)}}},
                              texts);
    co_await AccountFormDialog::ask(dialog);
}

QCoro::Task<> KitAccountQuestions::showLoginError(QString message)
{
    if (!_page)
        co_return;
    // This is an alert rather than a form, so it is opened through ModalOverlay and not through
    // AccountFormDialog::ask. The object names are set before it opens, so they already hold when
    // it is shown.
    auto* dialog = new ErrorAlertDialog(_page, message, _context.texts.miscGotIt());
    dialog->setObjectName(QStringLiteral("loginErrorDialog"));
    dialog->actionButton()->setObjectName(QStringLiteral("loginErrorGotIt"));
    auto showing = ModalOverlay::openUntilClosed(QPointer<ModalOverlay>(dialog));
    co_await std::move(showing);
}

// The question is a whole page here. The pushed screen ends with a QVariant or with nothing, and
// QrLinkScreen::resultOf decodes it, so the form of that value stays the screen's own affair.
QCoro::Task<std::optional<AppLoginResult>> KitAccountQuestions::openQrLink(QrLinkMode mode)
{
    if (!_page)
        co_return std::nullopt;
    auto pushing = _context.pages.push(new QrLinkScreen(_context, mode));
    const std::optional<QVariant> value = co_await std::move(pushing);
    co_return QrLinkScreen::resultOf(value);
}

QCoro::Task<std::optional<bool>> KitAccountQuestions::approveDevice(AppLinkInfo info)
{
    if (!_page)
        co_return std::nullopt;
    const AppLocalizations& texts = _context.texts;
    QStringList lines{info.deviceName.isEmpty() ? texts.qrLinkApproveUnknown() : info.deviceName};
    if (!info.platform.isEmpty())
        lines.append(texts.qrLinkApprovePlatform(info.platform));
    if (!info.ip.isEmpty())
        lines.append(texts.qrLinkApproveIp(info.ip));
    auto* dialog = new AccountFormDialog(
        _page,
        {QStringLiteral("approveDialog"),
         texts.qrLinkApproveTitle(),
         lines,
         {},
         {{QStringLiteral("approveReject"), texts.qrLinkApproveReject(), Kind::Text, QVariant(false)},
          {QStringLiteral("approveConnect"), texts.qrLinkApproveConnect(), Kind::Filled, QVariant(true)}}},
        texts);
    dialog->addExtra(new ToneLabel(texts.qrLinkApproveWarning(), TextRole::BodySmall, ToneLabel::Tone::Hint));
    const std::optional<QVariant> answer = co_await AccountFormDialog::ask(dialog);
    // No value is kept apart from false, because false means that the device was expressly
    // rejected.
    if (!answer)
        co_return std::nullopt;
    co_return answer->toBool();
}

} // namespace orbvane
