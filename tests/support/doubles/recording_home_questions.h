#pragma once

#include "features/home/home_questions.h"

#include <QStringList>

#include <optional>

namespace orbvane::test {

// The home screen's questions answered from a script: the hand-over
// question answers `handoff` (none: dismissed); each owner asked about and
// each progress dialog opened is recorded.
class RecordingHomeQuestions : public HomeQuestions {
public:
    std::optional<bool> handoff;
    QStringList handoffsAsked;
    int progressShown = 0;

    QCoro::Task<std::optional<bool>> confirmHandoff(QString ownerName) override;
    QCoro::Task<void> showUpdateProgress() override;
};

} // namespace orbvane::test
