#include "runner/overlays/screen_grabber.h"

#include "runner/overlays/portal_screenshot.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace orbvane {

QImage ScreenGrabber::grabPrimary()
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QPixmap pixmap = screen->grabWindow(0);
        if (!pixmap.isNull())
            return pixmap.toImage();
    }
    return PortalScreenshot::take();
}

} // namespace orbvane
