/*
 * Puts each question on screen as a dialog over a widget watched through a QPointer, so a widget
 * destroyed beforehand ends the call without a dialog.
 */
#include "features/home/kit_home_questions.h"

#include "core/app/core_graph.h"
#include "features/container/app_container.h"
#include "features/screens/screen_context.h"
#include "features/update/update_progress_dialog.h"
#include "features/widgets/alert_dialog.h"
#include "features/widgets/snack_bar_host.h"
#include "l10n/app_localizations.h"

namespace orbvane {

KitHomeQuestions::KitHomeQuestions(const ScreenContext& context, QWidget* page)
    : _context(context), _anchor(&context.snackBars), _page(page)
{
}

QCoro::Task<std::optional<bool>> KitHomeQuestions::confirmHandoff(QString ownerName)
{
    // The pointer reads null once the snack bar host is destroyed; nullopt then keeps "nobody
    // answered" apart from a plain false.
    if (!_anchor)
        co_return std::nullopt;
    const AppLocalizations& texts = _context.texts;
    auto dialog = AlertDialog::ask(_anchor, {texts.homeVpnHandoffTitle(), texts.homeVpnHandoffMessage(ownerName),
                                             texts.homeVpnHandoffCancel(), texts.homeVpnHandoffConfirm()});
    co_return co_await std::move(dialog);
}

QCoro::Task<void> KitHomeQuestions::showUpdateProgress()
{
    if (!_page)
        co_return;
    // The qualified name reaches the free function; unqualified, the lookup would stop at this
    // method, which takes no arguments.
    auto showing = orbvane::showUpdateProgress(_page, _context.container.graph().vpnChannel(),
                                               _context.container.timers(), _context.texts);
    co_await std::move(showing);
}

} // namespace orbvane
