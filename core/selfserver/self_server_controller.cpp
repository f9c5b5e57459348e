/*
 * Fits the shared run cycle of OwnServerController to the VLESS+Reality server. The hooks forward
 * to two places: parameters and stored flags go to the repository, while start, stop, status and
 * key requests go to the platform channel. Key regeneration ties both together, as it asks the
 * helper, saves the result, publishes it and then restarts a running server. The share link is
 * computed from the current state at each call and is not stored.
 */
#include "core/selfserver/self_server_controller.h"

#include "core/selfserver/self_server_config.h"
#include "core/storage/self_server_repository.h"
#include "core/vpn/vpn_platform_channel.h"

#include <QUuid>

namespace orbvane {

QStringList SelfServerController::allowedDecoyHosts()
{
    return {QString::fromLatin1(SelfServerParams::kDefaultDecoy)};
}

SelfServerController::SelfServerController(SelfServerDeps deps, SelfServerRoutingDeps routing)
    : OwnServerController<SelfServerParams>(std::move(deps), &SelfServerRepository::autostart),
      _routing(std::move(routing))
{
}

QCoro::Task<SelfServerParams> SelfServerController::loadParams()
{
    return repository().load();
}

SelfServerParams SelfServerController::normalized(SelfServerParams params) const
{
    // A decoy outside the list is replaced, not refused; the comparison is case-sensitive. The
    // other fields pass through unchanged.
    if (!allowedDecoyHosts().contains(params.decoy))
        params.decoy = QString::fromLatin1(SelfServerParams::kDefaultDecoy);
    return params;
}

QCoro::Task<void> SelfServerController::saveParams(SelfServerParams params)
{
    return repository().save(std::move(params));
}

bool SelfServerController::isComplete(const SelfServerParams& params) const
{
    return params.isComplete();
}

QCoro::Task<void> SelfServerController::startOnHelper(SelfServerParams params)
{
    // The port goes along separately but comes from the same params, so it equals the inbound's
    // port in the configuration text.
    return deps().channel.startSelfServer(buildSelfServerXrayConfig(params), params.port);
}

QCoro::Task<void> SelfServerController::stopOnHelper()
{
    return deps().channel.stopSelfServer();
}

QCoro::Task<QString> SelfServerController::helperStatus()
{
    return deps().channel.selfServerStatus();
}

QCoro::Task<QMap<QString, QString>> SelfServerController::helperKeyPair()
{
    return deps().channel.selfServerGenKeys();
}

bool SelfServerController::wantedStored()
{
    return repository().wanted();
}

QCoro::Task<void> SelfServerController::storeWanted(bool wanted)
{
    return repository().setWanted(wanted);
}

bool SelfServerController::autostartStored()
{
    return repository().autostart();
}

QCoro::Task<void> SelfServerController::storeAutostart(bool on)
{
    return repository().setAutostart(on);
}

QString SelfServerController::mappingProtocol() const
{
    // Must match the transport of the Xray inbound, which listens on TCP.
    return QStringLiteral("TCP");
}

QString SelfServerController::mappingDescription() const
{
    return QStringLiteral("Halvora Connect");
}

QCoro::Task<bool> SelfServerController::regenerateKeys()
{
    auto building = build();
    co_await std::move(building);
    auto asking = askForKeyPair();
    const auto keys = co_await std::move(asking);
    // askForKeyPair() has already cleared busy and set the error, so nothing is left to undo here.
    if (!keys)
        co_return false;
    // Read after the helper's answer, so parameters changed during that wait are kept.
    SelfServerParams params = current().params;
    // An existing uuid stays. addFromLink() compares address, port and uuid, so a device that
    // imports the new link replaces its old entry instead of gaining a second one.
    if (params.uuid.isEmpty())
        params.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    params.privateKey = keys->first;
    params.publicKey = keys->second;
    params.shortId = generateShortId();
    auto saving = saveParams(params);
    co_await std::move(saving);
    // Taken afresh after the save, so other state fields that changed meanwhile, such as the
    // external host, are not overwritten.
    State done = current();
    done.params = params;
    done.busy = false;
    update(done);
    // A running server still holds the old keys: the link shown from now
    // on would not work until it starts again.
    auto restarting = restartIfRunning();
    co_await std::move(restarting);
    co_return true;
}

std::optional<QString> SelfServerController::currentLink() const
{
    const State& now = state();
    // A missing and an empty external host count alike; past this test the optional can be
    // dereferenced.
    if (!now.params.isComplete() || now.externalHost.value_or(QString()).isEmpty())
        return std::nullopt;
    return buildSelfServerVlessLink(now.params, *now.externalHost, serverName());
}

QString SelfServerController::serverName() const
{
    return state().params.name.isEmpty() ? QString::fromUtf8(kDefaultSelfServerName) : state().params.name;
}

} // namespace orbvane
