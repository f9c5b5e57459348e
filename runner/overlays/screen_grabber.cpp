/*
 * Grabs the primary screen through Qt first and awaits the desktop portal only when there is no
 * screen or the pixmap comes back null.
 */
#include "runner/overlays/screen_grabber.h"

#include "runner/overlays/portal_screenshot.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace orbvane {

QCoro::Task<QImage> ScreenGrabber::grabPrimary()
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QPixmap pixmap = screen->grabWindow(0);
        if (!pixmap.isNull())
            co_return pixmap.toImage();
    }
    auto taking = PortalScreenshot::take();
    co_return co_await std::move(taking);
}

} // namespace orbvane
