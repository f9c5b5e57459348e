#pragma once

#include <QObject>

namespace orbvane {

// What every floating-button controller offers the registry: take all of
// its panels off the screen, or bring them back, without dropping them.
// A QObject so the registry can hold it weakly.
class FloatingOverlayHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Orders every panel the host has now to the front without activating
    // anything (true), or out (false). Targets and panels stay either way.
    virtual void setOverlayPanelsVisible(bool visible) = 0;
};

} // namespace orbvane
