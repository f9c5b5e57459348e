/*
 * Fetches one application's icon through the platform channel and holds it decoded.
 * setPackageName() records the name and drops the old image before ask() waits on the channel. On
 * resuming, ask() compares its own copy of the name with the recorded one, so an answer is stored
 * only while its name is still followed.
 */
#include "features/routing/app_icon_loader.h"

#include "core/util/log_categories.h"
#include "core/vpn/vpn_platform_channel.h"

#include <QPointer>

namespace orbvane {

AppIconLoader::AppIconLoader(VpnPlatformChannel& channel, QObject* parent) : QObject(parent), _channel(channel) {}

QCoro::Task<void> AppIconLoader::setPackageName(QString packageName)
{
    // An empty name passes this check even when it equals the current one, as it does on a new
    // loader, so it still leads to a request.
    if (packageName == _packageName && !packageName.isEmpty())
        co_return;
    _packageName = packageName;
    if (!_image.isNull()) {
        _image = QImage();
        emit imageChanged();
    }
    auto asking = ask(std::move(packageName));
    co_await std::move(asking);
}

QImage AppIconLoader::decode(const QString& base64)
{
    if (base64.isEmpty())
        return {};
    // Decoding is strict: a character outside the Base64 alphabet gives a null image, not bytes
    // decoded around it.
    const auto bytes = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::Base64Encoding |
                                                                             QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return {};
    return QImage::fromData(*bytes);
}

QCoro::Task<void> AppIconLoader::ask(QString packageName)
{
    // The loader may be destroyed while the coroutine waits, so after the co_await its members are
    // reached only through this guarded pointer.
    QPointer<AppIconLoader> self(this);
    std::optional<QString> answer;
    try {
        auto asking = _channel.getAppIcon(packageName);
        answer = co_await std::move(asking);
    } catch (const std::exception& error) {
        qCDebug(lcApp, "no icon for an application: %s", error.what());
    }
    // If A is followed and then B, the late answer for A finds B in _packageName and ends here.
    if (!self || self->_packageName != packageName)
        co_return;
    QImage image = decode(answer.value_or(QString()));
    // A failed decode keeps what is shown (the placeholder, or an earlier
    // icon of the same package).
    if (image.isNull())
        co_return;
    self->_image = std::move(image);
    emit self->imageChanged();
}

} // namespace orbvane
