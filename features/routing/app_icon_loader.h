#pragma once

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>

namespace orbvane {

class VpnPlatformChannel;

// The icon of one application, asked from the runner ("getAppIcon"): a
// Base64 image, decoded. Until an answer comes, and when it is none, empty,
// unreadable or a failure, image() is null and the view shows the generic
// application placeholder. Following another package name drops the shown
// icon and asks again; an answer for a package name no longer followed is
// dropped. Lives on the event loop.
class AppIconLoader : public QObject {
    Q_OBJECT
public:
    explicit AppIconLoader(VpnPlatformChannel& channel, QObject* parent = nullptr);

    // Follows PACKAGENAME; the same name again asks nothing. The task ends
    // with the answer (a view need not await it).
    QCoro::Task<void> setPackageName(QString packageName);
    const QString& packageName() const { return _packageName; }
    const QImage& image() const { return _image; }

    // The image a Base64 answer holds, or a null image.
    static QImage decode(const QString& base64);

signals:
    void imageChanged();

private:
    QCoro::Task<void> ask(QString packageName);

    VpnPlatformChannel& _channel;
    QString _packageName;
    QImage _image;
};

} // namespace orbvane
