/*
 * Records each call and answers at once: the handoff question with the preset value, the progress
 * dialog by merely counting.
 */
#include "tests/support/doubles/recording_home_questions.h"

namespace orbvane::test {

QCoro::Task<std::optional<bool>> RecordingHomeQuestions::confirmHandoff(QString ownerName)
{
    handoffsAsked << ownerName;
    co_return handoff;
}

QCoro::Task<void> RecordingHomeQuestions::showUpdateProgress()
{
    ++progressShown;
    co_return;
}

} // namespace orbvane::test
