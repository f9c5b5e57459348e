#pragma once

#include "features/fileserver/panel_questions.h"

#include <QList>

#include <deque>

namespace orbvane::test {

// The panels' questions answered from a queue (no answer left: no), each
// one remembered.
class RecordingPanelQuestions : public PanelQuestions {
public:
    std::deque<bool> answers;
    QList<PanelQuestion> asked;

    QCoro::Task<bool> ask(PanelQuestion question) override
    {
        asked.append(question);
        const bool yes = !answers.empty() && answers.front();
        if (!answers.empty())
            answers.pop_front();
        co_return yes;
    }
};

} // namespace orbvane::test
