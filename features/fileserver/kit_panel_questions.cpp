/*
 * Puts a panel's yes-or-no question to the user in a dialog and gives the answer back to the
 * waiting coroutine.
 */
#include "features/fileserver/kit_panel_questions.h"

#include "features/widgets/alert_dialog.h"
#include "l10n/app_localizations.h"

namespace orbvane {

KitPanelQuestions::KitPanelQuestions(QWidget* anchor, const AppLocalizations& texts) : _anchor(anchor), _texts(texts) {}

QCoro::Task<bool> KitPanelQuestions::ask(PanelQuestion question)
{
    // The pointer turns null when the anchor widget is destroyed; with nowhere to show the dialog,
    // the answer is no.
    if (!_anchor)
        co_return false;
    auto asking = AlertDialog::ask(_anchor, {.title = question.title,
                                             .message = question.message,
                                             .cancel = _texts.premiumCancel(),
                                             .action = question.action});
    co_return co_await std::move(asking);
}

} // namespace orbvane
