#pragma once

#include "core/routing/routing_state_notifier.h"
#include "core/routing/split_tunnel_config.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>

namespace orbvane {

// Split tunnelling: which applications stay out of the tunnel (or are the
// only ones in it). Every change is stored, published, and then handed to
// the re-apply hook, which restarts a running tunnel with it.
class SplitTunnelNotifier : public RoutingStateNotifier<SplitTunnelConfig> {
public:
    using ReapplyHook = std::function<QCoro::Task<void>()>;

    explicit SplitTunnelNotifier(RoutingRepository& repository, QObject* parent = nullptr);

    // The VPN controller's re-apply; until it is set a change restarts
    // nothing. A failure of the hook fails the change, which stays stored
    // and published.
    void setReapplyHook(ReapplyHook hook);

    QCoro::Task<void> setEnabled(bool enabled);
    QCoro::Task<void> setMode(SplitTunnelMode mode);
    QCoro::Task<void> setPackages(QStringList packages);
    // Drops every entry equal to the name; the others keep their order.
    QCoro::Task<void> removePackage(QString packageName);
    // Empties the list; enabled and mode stay.
    QCoro::Task<void> clear();

private:
    QCoro::Task<void> save(SplitTunnelConfig config);

    ReapplyHook _reapply;
};

} // namespace orbvane
