#pragma once

#include "features/myserver/my_server_questions.h"

#include <QList>
#include <QPair>

namespace orbvane::test {

// The my-server page's questions answered from a script, for the tests and
// the devtool: each question takes the next scripted answer (none when the
// script has run out). A form answer the form's check refuses is recorded
// and answers none, as a user who sees the refusal and cancels. Everything
// asked and shown is recorded.
class RecordingMyServerQuestions : public MyServerQuestions {
public:
    struct Qr {
        QString payload;
        QString caption;
        QString title;
    };
    struct Snack {
        QString text;
        bool hideFirst = false;
    };

    QList<std::optional<QStringList>> formAnswers;
    QList<bool> confirmAnswers;
    QList<std::optional<QString>> choiceAnswers;
    QList<std::optional<QString>> scanAnswers;

    QList<FormPrompt> forms;
    // The refusal of each refused form answer.
    QList<FormRefusal> refusals;
    QList<ConfirmPrompt> confirms;
    QList<ChoiceSheet> sheets;
    QList<Qr> qrs;
    QList<Snack> snacks;

    QCoro::Task<std::optional<QStringList>> askForm(FormPrompt prompt) override;
    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override;
    QCoro::Task<std::optional<QString>> choose(ChoiceSheet sheet) override;
    QCoro::Task<void> showQr(QString payload, QString caption, QString title) override;
    QCoro::Task<std::optional<QString>> scanQr() override;
    void showSnack(QString text, bool hideFirst) override;
};

} // namespace orbvane::test
