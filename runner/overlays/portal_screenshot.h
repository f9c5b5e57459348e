#pragma once

#include <QEventLoop>
#include <QImage>
#include <QObject>
#include <QVariantMap>

namespace orbvane {

// The desktop portal's non-interactive screenshot
// (org.freedesktop.portal.Screenshot), for desktops where the X server
// cannot be read (Wayland). Waits for the portal's answer, at most 10 s.
class PortalScreenshot : public QObject {
    Q_OBJECT
public:
    static constexpr int kWaitMs = 10000;

    // A null image when there is no portal, it refused, or it did not answer.
    static QImage take();

private slots:
    void onResponse(uint response, const QVariantMap& results);

private:
    uint _code = 2;
    QVariantMap _results;
    QEventLoop _loop;
};

} // namespace orbvane
