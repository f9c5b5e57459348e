#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orbvane {

// What the home screen asks of the person in front of it and the dialogs it
// opens: KitHomeQuestions answers with the kit's dialogs, tests record and
// answer from a script.
class HomeQuestions {
public:
    virtual ~HomeQuestions() = default;
    // Whether to hand the tunnel over from OWNER_NAME's account: true for
    // "Disconnect and connect", false for "Cancel", none when dismissed.
    virtual QCoro::Task<std::optional<bool>> confirmHandoff(QString ownerName) = 0;
    // The started download's progress dialog, until it closes.
    virtual QCoro::Task<void> showUpdateProgress() = 0;
};

} // namespace orbvane
