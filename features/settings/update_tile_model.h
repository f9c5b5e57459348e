#pragma once

#include "core/network/update_info.h"
#include "core/util/value_notifier.h"
#include "core/vpn/app_version_info.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orbvane {

class RoutingRepository;
class UpdateService;
class VpnPlatformChannel;

struct UpdateTileView {
    // The installed version, once the runner told it.
    std::optional<AppVersionInfo> current;
    bool checking = false;
    // The last check's result line; empty before one.
    QString status;
    // A newer version the install button offers.
    std::optional<UpdateInfo> available;
    // "Current: …" and the status, joined by "\n"; empty when neither.
    QString subtitle;
    // The install button's label; empty while nothing is offered.
    QString button;

    friend bool operator==(const UpdateTileView&, const UpdateTileView&) = default;
};

// The update row of the settings without widgets: the installed version,
// a check against the manifest (the beta one on the beta channel) and the
// install button. Lives as long as its row; intents that outlive it stop.
class UpdateTileModel : public ValueNotifier<UpdateTileView> {
    Q_OBJECT
public:
    // What the install button led to.
    struct InstallOutcome {
        // The runner started the download: the progress dialog follows.
        bool started = false;
        // Otherwise the snack bar's text.
        QString snack;
        friend bool operator==(const InstallOutcome&, const InstallOutcome&) = default;
    };

    UpdateTileModel(VpnPlatformChannel& channel, RoutingRepository& repository, UpdateService& updates,
                    AppLocalizations texts, QObject* parent = nullptr);

    QCoro::Task<void> loadCurrent();
    // Ignored while a check runs. The installed version is asked again when
    // it is not known yet; a check that has nothing to compare with fails
    // rather than claiming the latest version.
    QCoro::Task<void> check();
    // Hands the offered version to the runner's installer.
    QCoro::Task<InstallOutcome> install();

private:
    void show(UpdateTileView view);

    VpnPlatformChannel& _channel;
    RoutingRepository& _repository;
    UpdateService& _updates;
    AppLocalizations _texts;
};

} // namespace orbvane
