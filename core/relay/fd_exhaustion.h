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
};

} // namespace orbvane
