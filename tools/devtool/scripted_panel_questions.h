#pragma once

#include "features/fileserver/panel_questions.h"

#include <QObject>

#include <deque>
#include <optional>

namespace orbvane::devtool {

// The panels' questions in a driven session: answered from answers queued
// before the action, else held open until "answer yes|no" comes.
class ScriptedPanelQuestions : public QObject, public PanelQuestions {
    Q_OBJECT
public:
    QCoro::Task<bool> ask(PanelQuestion question) override;

    // A held question gets it; else it waits for the next one.
    void answer(bool yes);
    bool waiting() const { return _waiting; }
    const std::optional<PanelQuestion>& last() const { return _last; }

signals:
    void answered(bool yes);

private:
    std::deque<bool> _queued;
    std::optional<PanelQuestion> _last;
    bool _waiting = false;
};

} // namespace orbvane::devtool
