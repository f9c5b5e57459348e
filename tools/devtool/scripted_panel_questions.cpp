/*
 * Pairs questions with yes or no answers in either order of arrival: an early answer is queued, an
 * early question suspends its coroutine.
 */
#include "tools/devtool/scripted_panel_questions.h"

#include <QCoroSignal>

namespace orbvane::devtool {

QCoro::Task<bool> ScriptedPanelQuestions::ask(PanelQuestion question)
{
    _last = question;
    if (!_queued.empty()) {
        const bool yes = _queued.front();
        _queued.pop_front();
        co_return yes;
    }
    // Set before suspending, so that answer() emits instead of queueing.
    _waiting = true;
    const bool yes = co_await qCoro(this, &ScriptedPanelQuestions::answered);
    _waiting = false;
    co_return yes;
}

void ScriptedPanelQuestions::answer(bool yes)
{
    if (_waiting)
        emit answered(yes);
    else
        _queued.push_back(yes);
}

} // namespace orbvane::devtool
