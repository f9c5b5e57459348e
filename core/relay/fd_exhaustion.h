#pragma once

#include <QString>

namespace orbvane {

// Where network failures go to be checked for running out of file
// descriptors, which only an app restart cures. The app shell provides the
// recording one; this default recognises nothing.
class FdExhaustion {
public:
    virtual ~FdExhaustion() = default;
    // True when the error shows descriptor exhaustion (then recorded under
    // `place`). Never throws.
    virtual bool noteIf(const QString& error, const QString& place)
    {
        Q_UNUSED(error);
        Q_UNUSED(place);
        return false;
    }
    // A detection less than 300 s old waits for the app restart that cures
    // it.
    virtual bool pendingRestart() const { return false; }
    // The place of the last detection and the cases seen in this run.
    virtual QString lastPlace() const { return {}; }
    virtual int caseCount() const { return 0; }
    // Forgets the last detection's time and place (the count stays), once
    // the restart is under way.
    virtual void clearLastDetection() {}
};

} // namespace orbvane
