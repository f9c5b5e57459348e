/*
 * Keeps the update row's state and moves it through loading the version, checking and offering.
 * Each change copies the current state, edits the copy and passes it to show(), which fills in the
 * derived texts and publishes. install() only reads the offer and returns an outcome, leaving the
 * state as it was.
 */
#include "features/settings/update_tile_model.h"

#include "core/network/update_service.h"
#include "core/network/version_order.h"
#include "core/storage/routing_repository.h"
#include "core/vpn/vpn_platform_channel.h"

#include <QPointer>

namespace orbvane {

UpdateTileModel::UpdateTileModel(VpnPlatformChannel& channel, RoutingRepository& repository, UpdateService& updates,
                                 AppLocalizations texts, QObject* parent)
    : ValueNotifier<UpdateTileView>({}, parent), _channel(channel), _repository(repository), _updates(updates),
      _texts(std::move(texts))
{
}

// Recomputes subtitle and button from the other fields, so callers never set them. A known version
// plus a status gives two lines, one of them alone gives one, and neither gives an empty subtitle.
void UpdateTileModel::show(UpdateTileView view)
{
    QStringList lines;
    if (view.current)
        lines.append(_texts.updateCurrent(view.current->name, view.current->code));
    if (!view.status.isEmpty())
        lines.append(view.status);
    view.subtitle = lines.join(QLatin1Char('\n'));
    view.button = view.available ? _texts.downloadInstall(view.available->versionName) : QString();
    publish(std::move(view));
}

QCoro::Task<void> UpdateTileModel::loadCurrent()
{
    QPointer<UpdateTileModel> self(this);
    auto asking = _channel.appVersion();
    const AppVersionInfo version = co_await std::move(asking);
    if (!self)
        co_return;
    // Read after the wait, not before, so changes made meanwhile survive, such as the checking
    // flag when check() is the caller.
    UpdateTileView view = state();
    view.current = version;
    show(std::move(view));
}

QCoro::Task<void> UpdateTileModel::check()
{
    if (state().checking)
        co_return;
    QPointer<UpdateTileModel> self(this);
    UpdateTileView starting = state();
    // Published before the first wait, so a second call meets the guard above. Dropping the old
    // offer also hides the install button during the check.
    starting.checking = true;
    starting.status.clear();
    starting.available.reset();
    show(std::move(starting));
    if (!state().current || state().current->name.isEmpty()) {
        auto loading = loadCurrent();
        co_await std::move(loading);
        if (!self)
            co_return;
    }
    auto fetching = _updates.fetchLatest(_repository.isBetaChannel());
    const std::optional<UpdateInfo> latest = co_await std::move(fetching);
    if (!self)
        co_return;
    // Taken afresh because loadCurrent() may have published the version since the start.
    UpdateTileView view = state();
    view.checking = false;
    const QString installed = view.current ? view.current->name : QString();
    if (!latest || installed.isEmpty()) {
        view.status = _texts.updateCheckFailed();
    } else if (isNewerVersion(latest->versionName, installed)) {
        view.available = latest;
        // For version 2.1.0 with the tag "beta" the status names "2.1.0 (beta)", while the button
        // label uses plain 2.1.0.
        const QString label =
            latest->beta ? latest->versionName + QStringLiteral(" (") + _texts.betaTag() + u')' : latest->versionName;
        view.status = _texts.updateAvailable(label);
    } else {
        view.status = _texts.updateUpToDate();
    }
    show(std::move(view));
}

QCoro::Task<UpdateTileModel::InstallOutcome> UpdateTileModel::install()
{
    // A copy, so a check that clears the offer during the wait does not affect this install.
    const std::optional<UpdateInfo> offered = state().available;
    if (!offered)
        co_return InstallOutcome{};
    auto starting = _channel.downloadAndInstall(offered->url, offered->versionName, offered->size, offered->sha256);
    const QString answer = co_await std::move(starting);
    if (answer == QLatin1String("started"))
        co_return InstallOutcome{true, {}};
    if (answer == QLatin1String("need_permission"))
        co_return InstallOutcome{false, _texts.updateNeedPermission()};
    if (answer == QLatin1String("busy"))
        co_return InstallOutcome{false, _texts.updateBusy()};
    // Any other answer, an empty one included, counts as a failed start.
    co_return InstallOutcome{false, _texts.updateFailedStart()};
}

} // namespace orbvane
