#pragma once

#include "core/routing/split_tunnel_config.h"
#include "core/util/value_notifier.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QStringList>

#include <optional>

namespace orbvane {

class SplitTunnelNotifier;

// What the split-tunnelling page shows, in words.
struct SplitTunnelView {
    bool enabled = false;
    SplitTunnelMode mode = SplitTunnelMode::exclude;
    // In stored order.
    QStringList packages{};
    // "Active: N apps" or "Disabled".
    QString status{};
    // "Apps (N)".
    QString header{};
    // The "Clear" button shows (there are packages).
    bool clear = false;
    // The empty list's hint for the mode, while enabled with no package.
    std::optional<QString> empty{};

    friend bool operator==(const SplitTunnelView&, const SplitTunnelView&) = default;
};

// The logic of the split-tunnelling page: the stored record in words, and
// its five changes, each stored and then re-applied to a running tunnel by
// the notifier. Lives on the event loop.
class SplitTunnelScreenModel : public ValueNotifier<SplitTunnelView> {
public:
    SplitTunnelScreenModel(SplitTunnelNotifier& notifier, AppLocalizations texts, QObject* parent = nullptr);

    QCoro::Task<void> setEnabled(bool enabled);
    // Also for the mode already chosen: the tunnel is re-applied.
    QCoro::Task<void> setMode(SplitTunnelMode mode);
    QCoro::Task<void> removePackage(QString packageName);
    QCoro::Task<void> clear();
    // What the app picker's Done gave.
    QCoro::Task<void> setPackages(QStringList packages);

private:
    void rebuild();

    SplitTunnelNotifier& _notifier;
    AppLocalizations _texts;
};

} // namespace orbvane
