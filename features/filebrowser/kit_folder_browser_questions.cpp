/*
 * Puts the file manager's questions to the user as modal widgets over one anchor. The three
 * coroutines wait for a choice and hand it back, while the other calls give no answer. The anchor
 * and the latest information dialog are held by guarded pointers, so both may go away first; the
 * screen context is a plain reference and has to outlive this object.
 */
#include "features/filebrowser/kit_folder_browser_questions.h"

#include "core/diagnostics/error_reporter.h"
#include "core/files/folder_names.h"
#include "features/filebrowser/name_prompt_dialog.h"
#include "features/filebrowser/share_pick_folder_screen.h"
#include "features/fileserver/share_sheet.h"
#include "features/screens/screen_context.h"
#include "features/widgets/confirm_dialog.h"
#include "features/widgets/snack_bar_host.h"
#include "l10n/app_localizations.h"
#include <QAbstractButton>

#include <QLabel>

namespace orbvane {

KitFolderBrowserQuestions::KitFolderBrowserQuestions(const ScreenContext& context, QWidget& anchor)
    : _context(context), _anchor(&anchor)
{
}

QCoro::Task<bool> KitFolderBrowserQuestions::confirm(QString text, QString confirmLabel)
{
    auto answer = ConfirmDialog::ask(_anchor, {QString(), text, _context.texts.premiumCancel(), confirmLabel},
                                     ConfirmDialog::Kind::Destructive);
    co_return co_await std::move(answer);
}

QCoro::Task<std::optional<QString>> KitFolderBrowserQuestions::promptName(QString title, QString label, QString initial)
{
    auto answer = NamePromptDialog::ask(
        _anchor, {title, label, initial, _context.texts.premiumCancel(), _context.texts.premiumCreate()});
    co_return co_await std::move(answer);
}

// The strings are taken by value because ROOT is read again after the wait, when a reference might
// no longer be valid.
QCoro::Task<std::optional<QString>> KitFolderBrowserQuestions::pickFolder(QString root, int count, QString confirmLabel,
                                                                          bool includeHidden)
{
    auto picked = SharePickFolderScreen::pick(
        &_context,
        {.rootFolder = root, .itemCount = count, .includeHidden = includeHidden, .confirmText = confirmLabel});
    const std::optional<QString> folder = co_await std::move(picked);
    // A folder reached through a link that leaves the root is not taken.
    if (!folder || !isInsideRoot(root, *folder))
        co_return std::nullopt;
    co_return folder;
}

void KitFolderBrowserQuestions::showInfo(const QString& title, const QString& text)
{
    if (!_anchor)
        return;
    auto* dialog = new ConfirmDialog(_anchor, {title, text, QString(), QStringLiteral("OK")});
    dialog->cancelButton()->hide();
    // No coroutine waits for this dialog, so its one visible button is wired here to end it.
    QObject::connect(dialog->confirmButton(), &QAbstractButton::clicked, dialog, [dialog] { dialog->finish(); });
    _info = dialog;
    dialog->open();
}

void KitFolderBrowserQuestions::updateInfo(const QString& text)
{
    // Once the dialog is destroyed _info is null, the cast gives null and a late update does
    // nothing.
    if (auto* dialog = qobject_cast<ConfirmDialog*>(_info.data()))
        dialog->messageLabel()->setText(text);
}

void KitFolderBrowserQuestions::snack(const QString& text)
{
    // The hide has to come first, or it would take away the new message.
    _context.snackBars.hideMessage();
    _context.snackBars.showMessage(text);
}

void KitFolderBrowserQuestions::openShareSheet(const QString& path)
{
    if (!_anchor)
        return;
    // The qualified name picks the free function; unqualified, this member would hide it.
    ErrorReporter::runDetached(orbvane::openShareSheet(_context, _anchor, path));
}

} // namespace orbvane
