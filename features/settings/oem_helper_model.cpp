/*
 * Asks the runner for its firmware information and publishes the answer as the state; a model
 * destroyed during the wait publishes nothing.
 */
#include "features/settings/oem_helper_model.h"

#include "core/vpn/vpn_platform_channel.h"

#include <QPointer>

namespace orbvane {

OemHelperModel::OemHelperModel(VpnPlatformChannel& channel, QObject* parent)
    : ValueNotifier<OemInfo>({}, parent), _channel(channel)
{
}

QCoro::Task<void> OemHelperModel::load()
{
    QPointer<OemHelperModel> self(this);
    auto asking = _channel.oemInfo();
    OemInfo info = co_await std::move(asking);
    if (self)
        self->publish(std::move(info));
}

} // namespace orbvane
