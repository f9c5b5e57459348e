/*
 * Every setter copies the current state, changes one field and hands the whole config to save().
 * That stores it, publishes it and only then awaits the re-apply hook, so the restarted tunnel can
 * already read the new settings.
 */
#include "core/routing/split_tunnel_notifier.h"

namespace orbvane {

SplitTunnelNotifier::SplitTunnelNotifier(RoutingRepository& repository, QObject* parent)
    : RoutingStateNotifier(
          repository, [](RoutingRepository& r) { return r.getSplitTunnel(); }, parent)
{
}

void SplitTunnelNotifier::setReapplyHook(ReapplyHook hook)
{
    _reapply = std::move(hook);
}

QCoro::Task<void> SplitTunnelNotifier::setEnabled(bool enabled)
{
    SplitTunnelConfig config = state();
    config.enabled = enabled;
    return save(std::move(config));
}

QCoro::Task<void> SplitTunnelNotifier::setMode(SplitTunnelMode mode)
{
    SplitTunnelConfig config = state();
    config.mode = mode;
    return save(std::move(config));
}

QCoro::Task<void> SplitTunnelNotifier::setPackages(QStringList packages)
{
    SplitTunnelConfig config = state();
    config.packages = std::move(packages);
    return save(std::move(config));
}

QCoro::Task<void> SplitTunnelNotifier::removePackage(QString packageName)
{
    SplitTunnelConfig config = state();
    config.packages.removeAll(packageName);
    return save(std::move(config));
}

QCoro::Task<void> SplitTunnelNotifier::clear()
{
    SplitTunnelConfig config = state();
    config.packages.clear();
    return save(std::move(config));
}

QCoro::Task<void> SplitTunnelNotifier::save(SplitTunnelConfig config)
{
    // The write is awaited before publishing: if it throws, the published state stays as it was.
    // The config is passed as an lvalue because it is still needed below.
    auto stored = repository().setSplitTunnel(config);
    co_await std::move(stored);
    publishStored(std::move(config));
    // Calling an empty std::function would throw, so the change simply ends here without a hook.
    if (_reapply) {
        auto reapplied = _reapply();
        co_await std::move(reapplied);
    }
}

} // namespace orbvane
