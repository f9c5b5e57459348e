#include "core/routing/boot_vpn_notifier.h"

#include "core/vpn/vpn_platform_channel.h"

#include <QPointer>

namespace orbvane {

BootVpnNotifier::BootVpnNotifier(VpnPlatformChannel& channel, QObject* parent)
    : ValueNotifier(std::nullopt, parent), _channel(channel)
{
}

QCoro::Task<BootVpnStatus> BootVpnNotifier::refresh()
{
    // The runner may answer after the notifier is gone (its container was
    // destroyed while the question was out): the answer still goes to the
    // caller, nothing is written here.
    QPointer<BootVpnNotifier> self(this);
    std::exception_ptr failure;
    try {
        auto asked = _channel.getBootVpn();
        const BootVpnStatus status = co_await std::move(asked);
        if (self) {
            _error = nullptr;
            publish(status);
        }
        co_return status;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _error = failure;
        emit changed();
    }
    std::rethrow_exception(failure);
}

} // namespace orbvane
