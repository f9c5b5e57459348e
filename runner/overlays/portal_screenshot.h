#pragma once

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QVariantMap>

namespace orbvane {

// The desktop portal's non-interactive screenshot
// (org.freedesktop.portal.Screenshot), for desktops where the X server
// cannot be read (Wayland). Waits for the portal's answer, at most 10 s for
// the call and as long again for the picture, without holding up the
// event loop.
class PortalScreenshot : public QObject {
    Q_OBJECT
public:
    static constexpr int kWaitMs = 10000;

    // A null image when there is no portal, it refused, or it did not answer.
    static QCoro::Task<QImage> take();

signals:
    void responded(uint response, QVariantMap results);

private slots:
    // The portal's Response signal on the request's object.
    void onResponse(uint response, const QVariantMap& results);
};

} // namespace orbvane
