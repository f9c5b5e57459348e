/*
 * Turns the stored split-tunnel configuration into a view ready to show and hands the page's
 * changes to the notifier. The setters never touch the view: it follows only when the notifier
 * signals a change and rebuild() publishes a new one.
 */
#include "features/routing/split_tunnel_screen_model.h"

#include "core/routing/split_tunnel_notifier.h"

namespace orbvane {

SplitTunnelScreenModel::SplitTunnelScreenModel(SplitTunnelNotifier& notifier, AppLocalizations texts, QObject* parent)
    : ValueNotifier({}, parent), _notifier(notifier), _texts(std::move(texts))
{
    connect(&_notifier, &NotifierBase::changed, this, &SplitTunnelScreenModel::rebuild);
    // The signal reports later changes only, so the first view is built by hand; until then the
    // base holds an empty one. The notifier is kept by reference and has to outlive the model.
    rebuild();
}

void SplitTunnelScreenModel::rebuild()
{
    const SplitTunnelConfig& config = _notifier.state();
    const auto count = static_cast<int>(config.packages.size());
    SplitTunnelView view{.enabled = config.enabled,
                         .mode = config.mode,
                         .packages = config.packages,
                         .status = config.enabled ? _texts.miscSplitTunnelActiveApps(count)
                                                  : _texts.miscSplitTunnelDisabled(),
                         .header = _texts.miscAppsCount(count),
                         .clear = count > 0};
    // Enabled in exclude mode with 0 packages gives the exclude hint; disabled, or with 3
    // packages, the hint stays unset.
    if (config.enabled && count == 0)
        view.empty =
            config.mode == SplitTunnelMode::exclude ? _texts.miscEmptyExcludeHint() : _texts.miscEmptyIncludeHint();
    publish(std::move(view));
}

// Each change runs on the notifier alone: the page may close meanwhile.

QCoro::Task<void> SplitTunnelScreenModel::setEnabled(bool enabled)
{
    return _notifier.setEnabled(enabled);
}

QCoro::Task<void> SplitTunnelScreenModel::setMode(SplitTunnelMode mode)
{
    return _notifier.setMode(mode);
}

QCoro::Task<void> SplitTunnelScreenModel::removePackage(QString packageName)
{
    return _notifier.removePackage(std::move(packageName));
}

QCoro::Task<void> SplitTunnelScreenModel::clear()
{
    return _notifier.clear();
}

QCoro::Task<void> SplitTunnelScreenModel::setPackages(QStringList packages)
{
    return _notifier.setPackages(std::move(packages));
}

} // namespace orbvane
