#pragma once

#include "core/util/value_notifier.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>

#include <functional>

namespace orbvane {

// The repair row of the settings without widgets: busy (the state) from
// the tap until the repair answers, whatever it answers.
class RepairTileModel : public ValueNotifier<bool> {
    Q_OBJECT
public:
    // True when a fresh configuration was applied.
    using Repair = std::function<QCoro::Task<bool>()>;

    RepairTileModel(Repair repair, AppLocalizations texts, QObject* parent = nullptr);

    bool busy() const { return state(); }
    // The snack bar's text: repairOk, or repairFail when no fresh
    // configuration came or the repair failed; empty while one already runs
    // or when the row went away meanwhile.
    QCoro::Task<QString> repair();

private:
    Repair _repair;
    AppLocalizations _texts;
};

} // namespace orbvane
