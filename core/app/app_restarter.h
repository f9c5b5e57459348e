#pragma once

#include <QCoroTask>
#include <QString>

namespace orbvane {

// Starts a new instance of the app and ends this one, for faults that only
// a fresh process cures. The app shell provides it.
class AppRestarter {
public:
    virtual ~AppRestarter() = default;
    // Does not return when the app restarts; false when refused (at most one
    // automatic restart per 30 minutes) or when launching failed.
    virtual QCoro::Task<bool> restart(QString reason) = 0;
};

} // namespace orbvane
