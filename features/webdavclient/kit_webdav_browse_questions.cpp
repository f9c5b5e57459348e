/*
 * Puts the remote browser's questions to the user as dialogs over one anchor widget. The QPointer
 * to the anchor turns null when the widget is destroyed, and the prompt, the folder picker and the
 * size dialog check it before they open. The questions hand the dialog's task back for the caller
 * to await, while the size dialog runs detached and reports nothing back.
 */
#include "features/webdavclient/kit_webdav_browse_questions.h"

#include "core/diagnostics/error_reporter.h"
#include "features/filebrowser/name_prompt_dialog.h"
#include "features/screens/screen_context.h"
#include "features/webdavclient/remote_folder_picker_dialog.h"
#include "features/webdavclient/remote_size_dialog.h"
#include "features/widgets/confirm_dialog.h"
#include "l10n/app_localizations.h"

namespace orbvane {
namespace {

// The methods that use this are plain functions returning a task, so they need a task that yields
// none, not a bare nullopt.
QCoro::Task<std::optional<QString>> noRemoteAnswer()
{
    co_return std::nullopt;
}

} // namespace

KitWebDavBrowseQuestions::KitWebDavBrowseQuestions(const ScreenContext& context, QWidget& anchor)
    : _context(context), _anchor(&anchor)
{
}

QCoro::Task<bool> KitWebDavBrowseQuestions::confirm(QString question, QString action)
{
    return ConfirmDialog::ask(_anchor, {action, question, _context.texts.wcCancel(), action},
                              ConfirmDialog::Kind::Destructive);
}

QCoro::Task<std::optional<QString>> KitWebDavBrowseQuestions::promptText(QString title, QString label)
{
    if (!_anchor)
        return noRemoteAnswer();
    return NamePromptDialog::ask(_anchor,
                                 {title, label, QString(), _context.texts.wcCancel(), _context.texts.myServerOk()});
}

QCoro::Task<std::optional<QString>> KitWebDavBrowseQuestions::pickRemoteFolder(RemoteFolderPickerModel& picker)
{
    if (!_anchor)
        return noRemoteAnswer();
    return RemoteFolderPickerDialog::ask(_anchor, picker, _context.texts.wcCancel());
}

void KitWebDavBrowseQuestions::showSize(std::shared_ptr<RemoteSizeModel> size)
{
    if (!_anchor)
        return;
    QPointer<ModalOverlay> dialog = new RemoteSizeDialog(_anchor, std::move(size), _context.texts.myServerOk());
    ErrorReporter::runDetached(ModalOverlay::openUntilClosed(dialog));
}

} // namespace orbvane
