/*
 * Stands in for the dialogs with answers queued beforehand, recording each request and finishing
 * without waiting for a user.
 */
#include "features/myserver/scripted_my_server_dialogs.h"

namespace orbvane {

// The prompt is recorded before an answer is looked up. An empty queue counts as a cancelled form.
QCoro::Task<std::optional<QStringList>> ScriptedMyServerDialogs::askForm(FormPrompt prompt)
{
    forms.append(prompt);
    if (formAnswers.isEmpty())
        co_return std::nullopt;
    const std::optional<QStringList> answer = formAnswers.takeFirst();
    // Runs the prompt's own check on the queued answer; a refused one is recorded and comes back
    // as none.
    if (answer && prompt.check) {
        if (const std::optional<FormRefusal> refusal = prompt.check(*answer)) {
            refusals.append(*refusal);
            co_return std::nullopt;
        }
    }
    co_return answer;
}

QCoro::Task<bool> ScriptedMyServerDialogs::confirm(ConfirmPrompt prompt)
{
    confirms.append(prompt);
    // The emptiness test must come first, as takeFirst() needs a non-empty list. No answer means
    // no.
    co_return !confirmAnswers.isEmpty() && confirmAnswers.takeFirst();
}

QCoro::Task<std::optional<QString>> ScriptedMyServerDialogs::choose(ChoiceSheet sheet)
{
    sheets.append(sheet);
    co_return choiceAnswers.isEmpty() ? std::nullopt : choiceAnswers.takeFirst();
}

QCoro::Task<void> ScriptedMyServerDialogs::showQr(QString payload, QString caption, QString title)
{
    qrs.append({payload, caption, title});
    co_return;
}

QCoro::Task<std::optional<QString>> ScriptedMyServerDialogs::scanQr()
{
    co_return scanAnswers.isEmpty() ? std::nullopt : scanAnswers.takeFirst();
}

void ScriptedMyServerDialogs::showSnack(QString text, bool hideFirst)
{
    snacks.append({text, hideFirst});
}

} // namespace orbvane
