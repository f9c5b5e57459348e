/*
 * Asks the platform runner for biometric checks over a method channel and reduces the replies to
 * plain yes or no. Both questions go through askTrue(), which turns exceptions into false, while
 * cancel() logs them and ends normally.
 */
#include "features/security/app_biometrics_channel.h"

#include "core/util/log_categories.h"

#include <QVariantMap>

namespace orbvane {

AppBiometricsChannel::AppBiometricsChannel(ChannelMessenger& messenger)
    : _channel(QString::fromLatin1(kName), messenger)
{
}

QCoro::Task<bool> AppBiometricsChannel::available()
{
    return askTrue(QStringLiteral("available"), QVariant());
}

QCoro::Task<bool> AppBiometricsChannel::authenticate(QString reason)
{
    return askTrue(QStringLiteral("authenticate"), QVariantMap{{QStringLiteral("reason"), reason}});
}

QCoro::Task<void> AppBiometricsChannel::cancel()
{
    try {
        auto cancelling = _channel.invokeMethod(QStringLiteral("cancel"));
        co_await std::move(cancelling);
    } catch (const std::exception& error) {
        qCInfo(lcApp, "biometric check not cancelled: %s", error.what());
    }
}

QCoro::Task<bool> AppBiometricsChannel::askTrue(QString method, QVariant arguments)
{
    try {
        auto asking = _channel.invokeMethod(method, arguments);
        const QVariant answer = co_await std::move(asking);
        // The type is checked first because toBool() also converts other types: the string "true"
        // or the number 1 would otherwise pass as a yes.
        co_return answer.typeId() == QMetaType::Bool&& answer.toBool();
    } catch (const std::exception& error) {
        qCInfo(lcApp, "biometrics \"%s\" failed: %s", qPrintable(method), error.what());
        co_return false;
    }
}

} // namespace orbvane
