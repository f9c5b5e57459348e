#include "features/shell/window_appearance_sync.h"

#include "core/util/log_categories.h"

#include <QVariantMap>

namespace orbvane {
namespace {

QCoro::Task<void> sendIgnoringFailure(QCoro::Task<QVariant> call)
{
    try {
        co_await std::move(call);
    } catch (const std::exception& error) {
        qCInfo(lcApp, "window appearance not taken: %s", error.what());
    }
}

} // namespace

WindowAppearanceSync::WindowAppearanceSync(ChannelMessenger& messenger)
    : _channel(QStringLiteral("orbvane/window"), messenger)
{
}

void WindowAppearanceSync::sync(bool dark)
{
    if (_lastSent == dark)
        return;
    _lastSent = dark;
    sendIgnoringFailure(
        _channel.invokeMethod(QStringLiteral("setBrightness"), QVariantMap{{QStringLiteral("dark"), dark}}));
}

} // namespace orbvane
