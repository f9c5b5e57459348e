/*
 * Takes an own server through its life: loads its settings, starts and stops it on the helper, and
 * keeps the router forwarding its port. start(), stop(), updateParams() and refresh() first await
 * build(), so the load has ended, well or badly, before they go on. Changes are made by copying
 * current(), editing the copy and passing it to update(). The probe and the gateway slot are
 * shared pointers, because mapping work started in the background may outlast the call that began
 * it.
 */
#include "core/selfserver/own_server_controller.h"

#include "channel/platform_exception.h"
#include "core/diagnostics/error_reporter.h"
#include "core/selfserver/home_lan.h"
#include "core/selfserver/own_server_values.h"
#include "core/util/app_error.h"
#include "core/util/log_categories.h"

namespace orbvane {
namespace {

// Without a gateway in the slot (the helper kept the server across an app
// restart), the router is searched for first, so the mapping made by the
// earlier run goes too.
QCoro::Task<void> removeMappingOf(std::shared_ptr<ExternalHostProbe> probe,
                                  std::shared_ptr<std::optional<UpnpGateway>> slot, int port, QString protocol)
{
    // The probe and the slot are held by value as shared pointers, so both stay alive while this
    // coroutine is suspended, even when it runs detached.
    auto finding = probe->gateway(slot.get());
    const auto gateway = co_await std::move(finding);
    if (!gateway)
        co_return;
    auto removing = probe->removeMapping(*gateway, port, protocol);
    co_await std::move(removing);
}

// Ties detached work to a gate, so that backgroundWork() can wait for its end without owning the
// task.
QCoro::Task<void> openWhenDone(QCoro::Task<void> work, std::shared_ptr<AsyncGate> done)
{
    co_await std::move(work);
    done->open();
}

// Takes its arguments by value because the timer callback that starts it returns at once. A
// refusal is only logged and leaves the state alone.
QCoro::Task<void> renewQuietly(std::shared_ptr<ExternalHostProbe> probe, UpnpGateway gateway,
                               UpnpMappingRequest request)
{
    auto adding = probe->renewMapping(gateway, request);
    const bool renewed = co_await std::move(adding);
    if (!renewed)
        qCInfo(lcNet, "the router did not renew the own server's mapping");
}

} // namespace

template <typename Params>
OwnServerController<Params>::OwnServerController(SelfServerDeps deps,
                                                 SelfServerAutostartNotifier::Reader autostartReader)
    : ValueNotifier<State>(State{}), _deps(std::move(deps)),
      _autostart(_deps.preferences, _deps.keychain, autostartReader),
      _probe(std::make_shared<ExternalHostProbe>(_deps.http, &_deps.repository, _deps.upnp))
{
    // The stored host is published at once, while the params keep their defaults until build() has
    // loaded them.
    State initial;
    initial.externalHost = _deps.repository.externalHost();
    // An earlier version stored what the router or a field said as it was.
    if (initial.externalHost && !isHostNameOrAddress(*initial.externalHost)) {
        qCWarning(lcVpn, "the stored external host is no host name or address; it is left out");
        initial.externalHost.reset();
    }
    this->publish(initial);
}

template <typename Params>
OwnServerController<Params>::~OwnServerController() = default;

// The first caller loads the settings; callers arriving meanwhile wait at the gate, and later ones
// return immediately.
template <typename Params>
QCoro::Task<void> OwnServerController<Params>::build()
{
    if (_loadStarted) {
        if (!_loaded.isOpen()) {
            auto waiting = _loaded.wait();
            co_await std::move(waiting);
        }
        co_return;
    }
    // Set before the first suspension, or a second caller could start another load.
    _loadStarted = true;
    try {
        auto loading = loadParams();
        Params params = co_await std::move(loading);
        // Copied after the await, so changes made while loading are kept.
        State next = current();
        next.params = normalized(std::move(params));
        update(next);
    } catch (const std::exception& error) {
        qCWarning(lcVpn, "own server settings not readable: %s", error.what());
    }
    // Opened after a failed read too, with the params still at their present values; otherwise
    // every later caller would wait forever.
    _loaded.open();
}

// The error is overwritten each time, so passing none clears it. The busy flag differs: none
// leaves it as it is, which refresh() relies on.
template <typename Params>
void OwnServerController<Params>::setRun(SelfServerRunState run, std::optional<SelfServerError> error,
                                         std::optional<bool> busy)
{
    State next = current();
    next.run = run;
    next.error = error;
    if (busy)
        next.busy = *busy;
    update(next);
}

template <typename Params>
SelfServerError OwnServerController<Params>::errorForCode(const QString& code) const
{
    if (code == QLatin1String("no_helper"))
        return SelfServerError::noHelper;
    if (code == QLatin1String("port_busy"))
        return SelfServerError::portBusy;
    return SelfServerError::startFailed;
}

// Order matters here: keys and subnet must be settled before the helper gets the params, and the
// server must run before the router is asked to forward to it.
template <typename Params>
QCoro::Task<void> OwnServerController<Params>::start()
{
    auto building = build();
    co_await std::move(building);
    setRun(SelfServerRunState::starting, std::nullopt, true);
    if (!isComplete(current().params)) {
        auto making = regenerateKeys();
        if (!co_await std::move(making)) {
            // Passes the present error on, because setRun() would otherwise clear what the key
            // generation reported.
            setRun(SelfServerRunState::failed, current().error, false);
            co_return;
        }
        setRun(SelfServerRunState::starting, std::nullopt, true);
    }
    const auto subnet = detectHomeLanSubnet(_deps.upnp.lanInterfaces());
    if (subnet && *subnet != current().params.lanSubnet) {
        State next = current();
        next.params.lanSubnet = *subnet;
        auto saving = saveParams(next.params);
        co_await std::move(saving);
        update(next);
    }
    std::optional<SelfServerError> failure;
    try {
        auto starting = startOnHelper(current().params);
        co_await std::move(starting);
    } catch (const PlatformException& error) {
        qCWarning(lcVpn, "own server did not start: %s", qPrintable(error.code()));
        failure = errorForCode(error.code());
    } catch (const std::exception& error) {
        qCWarning(lcVpn, "own server did not start: %s", error.what());
        failure = SelfServerError::startFailed;
    }
    if (failure) {
        setRun(SelfServerRunState::failed, failure, false);
        co_return;
    }
    // Stored only once the helper has accepted the start, so a failed attempt does not mark the
    // server as wanted.
    auto storing = storeWanted(true);
    co_await std::move(storing);
    // Published before the probe, which changes the address, the UPnP result and busy but not the
    // run state: a refused mapping leaves the server running.
    setRun(SelfServerRunState::running, std::nullopt, false);
    auto probing = probeExternalHost(true);
    co_await std::move(probing);
}

// keepWanted marks a stop that is half of a restart: the stored wish to run stays, and the removal
// of the mapping is awaited.
template <typename Params>
QCoro::Task<void> OwnServerController<Params>::stop(bool keepWanted, std::optional<int> portOverride)
{
    auto building = build();
    co_await std::move(building);
    State stopping = current();
    stopping.run = SelfServerRunState::stopping;
    stopping.busy = true;
    update(stopping);
    // Ended before the helper stops, so that no timer tick asks again for the mapping removed
    // below.
    _renewal.reset();
    try {
        auto stoppingHelper = stopOnHelper();
        co_await std::move(stoppingHelper);
    } catch (...) {
        // Frees the busy flag and passes the exception on; the stored wish and the mapping are not
        // touched.
        State failed = current();
        failed.busy = false;
        update(failed);
        throw;
    }
    if (!keepWanted) {
        auto storing = storeWanted(false);
        co_await std::move(storing);
    }
    State stopped = current();
    stopped.run = SelfServerRunState::stopped;
    stopped.busy = false;
    update(stopped);
    // updateParams() publishes the new port before it stops the server, so it passes the old one.
    // On a change from 4000 to 4001 the current params would name 4001 and the mapping of 4000
    // would remain.
    const int port = portOverride.value_or(static_cast<int>(current().params.port));
    auto removing = removeMapping(port, keepWanted);
    co_await std::move(removing);
}

// Awaited in a restart, because a late removal could take away the mapping the following start()
// has just made for the same port. Otherwise it runs detached and stop() need not wait for the
// router.
template <typename Params>
QCoro::Task<void> OwnServerController<Params>::removeMapping(int port, bool awaited)
{
    auto task = removeMappingOf(_probe, _gateway, port, mappingProtocol());
    if (awaited) {
        co_await std::move(task);
        co_return;
    }
    _removal = std::make_shared<AsyncGate>();
    ErrorReporter::runDetached(openWhenDone(std::move(task), _removal));
}

template <typename Params>
QCoro::Task<void> OwnServerController<Params>::backgroundWork()
{
    // The copy keeps this gate alive during the wait even if another stop() replaces _removal.
    const std::shared_ptr<AsyncGate> removal = _removal;
    if (removal && !removal->isOpen()) {
        auto waiting = removal->wait();
        co_await std::move(waiting);
    }
}

template <typename Params>
QCoro::Task<void> OwnServerController<Params>::updateParams(Params params)
{
    auto building = build();
    co_await std::move(building);
    // Run state and port are both read before the new params are published and the server is
    // stopped, since afterwards the old values are gone.
    const bool wasRunning = current().run == SelfServerRunState::running;
    const int oldPort = static_cast<int>(current().params.port);
    State next = current();
    next.params = params;
    update(next);
    auto saving = saveParams(params);
    co_await std::move(saving);
    if (!wasRunning)
        co_return;
    auto stopping = stop(true, oldPort);
    co_await std::move(stopping);
    auto starting = start();
    co_await std::move(starting);
}

// The helper's answer decides whether the server runs. When it does not, the stored wish tells a
// failure from an intended stop.
template <typename Params>
QCoro::Task<void> OwnServerController<Params>::refresh()
{
    auto building = build();
    co_await std::move(building);
    auto asking = helperStatus();
    const QString status = co_await std::move(asking);
    const bool running = status == QLatin1String("running");
    if (running)
        setRun(SelfServerRunState::running, std::nullopt, std::nullopt);
    else if (wantedStored())
        setRun(SelfServerRunState::failed, SelfServerError::startFailed, std::nullopt);
    else
        setRun(SelfServerRunState::stopped, std::nullopt, std::nullopt);
    // Detached and without a mapping: refresh() neither waits for the network nor changes the
    // router's forwarding.
    if (running && probesOnRefresh() && current().externalHost.value_or(QString()).isEmpty())
        ErrorReporter::runDetached(probeExternalHost(false));
}

template <typename Params>
QCoro::Task<void> OwnServerController<Params>::probeExternalHost(bool map)
{
    // Expires with the controller. The code after the await must check it before it touches any
    // member.
    const std::weak_ptr<const int> alive = _alive;
    State probing = current();
    probing.busy = true;
    update(probing);
    std::optional<UpnpMappingRequest> mapping;
    if (map)
        mapping = UpnpMappingRequest{static_cast<int>(current().params.port), mappingProtocol(), mappingDescription()};
    auto running = _probe->run(_gateway.get(), mapping);
    const ExternalHostProbeResult result = co_await std::move(running);
    if (alive.expired())
        co_return;
    State next = current();
    next.upnp = result.upnp;
    // A probe without a host keeps the one shown before.
    if (result.host)
        next.externalHost = result.host;
    next.busy = false;
    update(next);
    // ok is also true for a probe that asked for no mapping, so map is tested as well; there would
    // be no lease to renew.
    if (map && result.upnp.ok)
        renewLeaseLater(result.leaseSeconds);
}

template <typename Params>
void OwnServerController<Params>::renewLeaseLater(std::optional<int> leaseSeconds)
{
    // A router that only grants a day's lease would drop the mapping while
    // the server still runs.
    if (leaseSeconds.value_or(0) == 0) {
        _renewal.reset();
        return;
    }
    // Replaces the timer of an earlier mapping. Each tick tests alive first, as the other
    // conditions read members, and takes the params afresh so that the request names the current
    // port.
    _renewal = _deps.timers.periodic(kLeaseRenewalMs, [this, alive = std::weak_ptr<const int>(_alive)] {
        if (alive.expired() || current().run != SelfServerRunState::running || !*_gateway)
            return;
        const UpnpMappingRequest mapping{static_cast<int>(current().params.port), mappingProtocol(),
                                         mappingDescription()};
        ErrorReporter::runDetached(renewQuietly(_probe, **_gateway, mapping));
    });
}

template <typename Params>
QCoro::Task<std::optional<UpnpGateway>> OwnServerController<Params>::cachedGateway()
{
    auto finding = _probe->gateway(_gateway.get());
    co_return co_await std::move(finding);
}

// The mapping is removed by the port in the current params, so this suits restarts that leave the
// port alone; a port change goes through updateParams().
template <typename Params>
QCoro::Task<void> OwnServerController<Params>::restartIfRunning()
{
    if (current().run != SelfServerRunState::running)
        co_return;
    auto stopping = stop(true);
    co_await std::move(stopping);
    auto starting = start();
    co_await std::move(starting);
}

// On success busy stays set, and clearing it is left to the caller. If either key is missing,
// failKeygen() clears it and none is returned.
template <typename Params>
QCoro::Task<std::optional<QPair<QString, QString>>> OwnServerController<Params>::askForKeyPair()
{
    State working = current();
    working.busy = true;
    working.error.reset();
    update(working);
    auto asking = helperKeyPair();
    const auto keys = co_await std::move(asking);
    const QString privateKey = keys.value(QStringLiteral("privateKey"));
    const QString publicKey = keys.value(QStringLiteral("publicKey"));
    if (privateKey.isEmpty() || publicKey.isEmpty()) {
        failKeygen();
        co_return std::nullopt;
    }
    co_return QPair<QString, QString>(privateKey, publicKey);
}

// Leaves the run state alone; start() turns it to failed and keeps this error.
template <typename Params>
void OwnServerController<Params>::failKeygen()
{
    State failed = current();
    failed.busy = false;
    failed.error = SelfServerError::keygenFailed;
    update(failed);
}

template <typename Params>
QCoro::Task<void> OwnServerController<Params>::setAutostart(bool on)
{
    auto building = build();
    co_await std::move(building);
    auto storing = storeAutostart(on);
    co_await std::move(storing);
    // The notifier is told to read again after the write has finished, as before that it could
    // still find the old value.
    _autostart.reload();
    // Switching on also starts a server that is not running; switching off does not stop one.
    if (on && current().run != SelfServerRunState::running) {
        auto starting = start();
        co_await std::move(starting);
    }
}

template <typename Params>
QCoro::Task<void> OwnServerController<Params>::autostartIfEnabled()
{
    auto building = build();
    co_await std::move(building);
    // start() would generate missing keys, so incomplete params end an autostart here.
    if (!autostartStored() || !isComplete(current().params))
        co_return;
    auto asking = helperStatus();
    const QString status = co_await std::move(asking);
    if (status == QLatin1String("running")) {
        // The helper may have kept the server running, so only the run state is taken over. The
        // present error is handed back because setRun() would clear it.
        setRun(SelfServerRunState::running, current().error, std::nullopt);
        co_return;
    }
    auto starting = start();
    co_await std::move(starting);
}

template <typename Params>
QCoro::Task<void> OwnServerController<Params>::recheck()
{
    auto building = build();
    co_await std::move(building);
    // A mapping is asked for only while the server runs; otherwise the router would forward the
    // port to nothing.
    auto probing = probeExternalHost(current().run == SelfServerRunState::running);
    co_await std::move(probing);
}

// The text is checked before anything is stored or published, so a bad one changes nothing. An
// empty or blank text clears the host, after which refresh() may probe for one again.
template <typename Params>
QCoro::Task<void> OwnServerController<Params>::setManualHost(QString text)
{
    const QString host = text.trimmed();
    if (!host.isEmpty() && !isHostNameOrAddress(host))
        throw AppError(QStringLiteral("the external host is a host name or an IP address"));
    auto building = build();
    co_await std::move(building);
    const std::optional<QString> stored = host.isEmpty() ? std::nullopt : std::optional(host);
    auto storing = repository().setExternalHost(stored);
    co_await std::move(storing);
    State next = current();
    next.externalHost = stored;
    update(next);
}

// The member bodies live in this source file, so a controller over another params type needs its
// own line here or it will not link.
template class OwnServerController<SelfServerParams>;
template class OwnServerController<SelfServerWgParams>;

} // namespace orbvane
