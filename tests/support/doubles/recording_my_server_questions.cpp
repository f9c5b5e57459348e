/*
 * The scripted answer lists act as queues: a question removes the front entry, so a test fills
 * them in the order the page will ask, and an exhausted list reads as a cancel or a no. No
 * coroutine here suspends, so an answer is ready at once.
 */
#include "tests/support/doubles/recording_my_server_questions.h"

namespace orbvane::test {

QCoro::Task<std::optional<QStringList>> RecordingMyServerQuestions::askForm(FormPrompt prompt)
{
    forms.append(prompt);
    if (formAnswers.isEmpty())
        co_return std::nullopt;
    const std::optional<QStringList> answer = formAnswers.takeFirst();
    // A scripted cancel skips the check. A refused answer is already used up, so asking again
    // takes the next entry.
    if (answer && prompt.check) {
        if (const std::optional<FormRefusal> refusal = prompt.check(*answer)) {
            refusals.append(*refusal);
            co_return std::nullopt;
        }
    }
    co_return answer;
}

QCoro::Task<bool> RecordingMyServerQuestions::confirm(ConfirmPrompt prompt)
{
    confirms.append(prompt);
    // The emptiness test comes first because takeFirst() needs a non-empty list.
    co_return !confirmAnswers.isEmpty() && confirmAnswers.takeFirst();
}

QCoro::Task<std::optional<QString>> RecordingMyServerQuestions::choose(ChoiceSheet sheet)
{
    sheets.append(sheet);
    co_return choiceAnswers.isEmpty() ? std::nullopt : choiceAnswers.takeFirst();
}

QCoro::Task<void> RecordingMyServerQuestions::showQr(QString payload, QString caption, QString title)
{
    qrs.append({payload, caption, title});
    co_return;
}

QCoro::Task<std::optional<QString>> RecordingMyServerQuestions::scanQr()
{
    co_return scanAnswers.isEmpty() ? std::nullopt : scanAnswers.takeFirst();
}

void RecordingMyServerQuestions::showSnack(QString text, bool hideFirst)
{
    snacks.append({text, hideFirst});
}

} // namespace orbvane::test
