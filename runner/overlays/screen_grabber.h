#pragma once

#include <QCoroTask>
#include <QImage>

namespace orbvane {

// An image of the primary screen: the X server's root window where Qt can
// read it (X11, also Xvfb), else the desktop portal's screenshot. A null
// image when neither gives one.
class ScreenGrabber {
public:
    static QCoro::Task<QImage> grabPrimary();
};

} // namespace orbvane
