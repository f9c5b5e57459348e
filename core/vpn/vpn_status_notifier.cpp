/*
 * Publishes tunnel states in arrival order, and for a state that counts as up first tries to store
 * the boot owner's slot. Arriving states are queued and one detached coroutine empties the queue,
 * so a slow restore delays later states instead of being overtaken by them.
 */
#include "core/vpn/vpn_status_notifier.h"

#include "core/diagnostics/error_reporter.h"
#include "core/storage/routing_repository.h"
#include "core/util/log_categories.h"
#include "core/vpn/vpn_platform_channel.h"
#include "core/vpn/vpn_status_stream.h"

#include <QPointer>

namespace orbvane {

VpnStatusNotifier::VpnStatusNotifier(VpnPlatformChannel& channel, RoutingRepository& routing, QObject* parent)
    : ValueNotifier(std::nullopt, parent), _channel(channel), _routing(routing)
{
}

VpnStatusNotifier::~VpnStatusNotifier() = default;

void VpnStatusNotifier::listen()
{
    if (_stream)
        return;
    _stream = _channel.statusStream();
    // Connected before listening starts, so that no early state is missed.
    QObject::connect(_stream.get(), &VpnStatusStream::state, this, [this](VpnState state) { arrived(state); });
    _stream->listen();
}

void VpnStatusNotifier::arrived(VpnState state)
{
    _pending.append(state);
    // A running drain picks up the new state itself; a second one could publish out of order.
    if (!_draining)
        ErrorReporter::runDetached(drain());
}

QCoro::Task<void> VpnStatusNotifier::drain()
{
    QPointer<VpnStatusNotifier> self(this);
    _draining = true;
    while (self && !_pending.isEmpty()) {
        const VpnState state = _pending.takeFirst();
        if (isUp(state)) {
            auto restoring = restoreOwner();
            co_await std::move(restoring);
            // The notifier may have been destroyed during the await, so no member may be touched.
            if (!self)
                co_return;
        }
        publish(state);
    }
    if (self)
        _draining = false;
}

QCoro::Task<void> VpnStatusNotifier::restoreOwner()
{
    // A failure is only logged, so drain still publishes the state.
    try {
        auto asked = _channel.getBootVpn();
        const BootVpnStatus boot = co_await std::move(asked);
        if (boot.enabled && boot.ownerSlot && !boot.ownerSlot->isEmpty()) {
            auto stored = _routing.setVpnOwnerSlot(*boot.ownerSlot);
            co_await std::move(stored);
        }
    } catch (const std::exception& error) {
        qCDebug(lcVpn) << "boot owner not restored:" << error.what();
    }
}

} // namespace orbvane
