#pragma once

#include "core/selfserver/external_host_probe.h"
#include "core/selfserver/self_server_autostart_notifier.h"
#include "core/selfserver/self_server_deps.h"
#include "core/selfserver/self_server_state.h"
#include "core/util/async_gate.h"
#include "core/util/timer_source.h"
#include "core/util/value_notifier.h"

#include <QCoroTask>
#include <QMap>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

namespace orbvane {

// The run cycle both own servers share: start (keys made first when
// missing, the home LAN noted, the helper asked, the wanted flag stored,
// then the router probed), stop (the router's mapping removed), parameter
// changes that restart, the status refresh, the external-address probe and
// the autostart flag. The kinds differ in their hooks below.
//
// Operations are not guarded against each other; `busy` is only shown.
// Every public operation loads the stored parameters first (once). Lives
// on the event loop for the whole run.
template <typename Params>
class OwnServerController : public ValueNotifier<OwnServerState<Params>> {
public:
    using State = OwnServerState<Params>;
    // A mapping granted only with a lease is asked for again this often.
    static constexpr qint64 kLeaseRenewalMs = 12LL * 60 * 60 * 1000;

    ~OwnServerController() override;

    // Loads the stored parameters into the state; later calls wait for the
    // first one.
    QCoro::Task<void> build();
    QCoro::Task<void> start();
    // Passes on the helper's error of the stop call.
    QCoro::Task<void> stop(bool keepWanted = false, std::optional<int> portOverride = std::nullopt);
    QCoro::Task<void> updateParams(Params params);
    QCoro::Task<void> refresh();
    virtual QCoro::Task<bool> regenerateKeys() = 0;
    // Probes the router again, mapping the port when the server runs.
    QCoro::Task<void> recheck();
    // The host other devices reach this computer under (shared by both
    // servers); a blank text forgets the stored one. AppError for anything
    // but a host name or an IP address.
    QCoro::Task<void> setManualHost(QString text);
    QCoro::Task<void> setAutostart(bool on);
    QCoro::Task<void> autostartIfEnabled();

    // Waits for the router mapping removal a stop without keepWanted left
    // running (a tool that exits right after stop waits here).
    QCoro::Task<void> backgroundWork();

    // The stored autostart flag, reloaded on every change.
    SelfServerAutostartNotifier& autostartProvider() { return _autostart; }

protected:
    OwnServerController(SelfServerDeps deps, SelfServerAutostartNotifier::Reader autostartReader);

    State current() const { return this->state(); }
    void update(State next) { this->publish(std::move(next)); }
    SelfServerDeps& deps() { return _deps; }
    SelfServerRepository& repository() { return _deps.repository; }

    // The external-address probe; maps the server's port when MAP.
    QCoro::Task<void> probeExternalHost(bool map);
    // The gateway of this controller's slot, searched for when empty.
    QCoro::Task<std::optional<UpnpGateway>> cachedGateway();
    // Stops with the wanted flag kept and starts again, when running.
    QCoro::Task<void> restartIfRunning();
    // Sets busy, clears the error and asks the helper for a key pair; none
    // (busy cleared, keygenFailed) when either key is empty.
    QCoro::Task<std::optional<QPair<QString, QString>>> askForKeyPair();
    // busy cleared, keygenFailed.
    void failKeygen();

    // --- the kind's hooks -----------------------------------------------------
    virtual QCoro::Task<Params> loadParams() = 0;
    virtual Params normalized(Params params) const { return params; }
    virtual QCoro::Task<void> saveParams(Params params) = 0;
    virtual bool isComplete(const Params& params) const = 0;
    virtual QCoro::Task<void> startOnHelper(Params params) = 0;
    virtual QCoro::Task<void> stopOnHelper() = 0;
    virtual QCoro::Task<QString> helperStatus() = 0;
    // {privateKey, publicKey} from the helper; empty on failure.
    virtual QCoro::Task<QMap<QString, QString>> helperKeyPair() = 0;
    virtual bool wantedStored() = 0;
    virtual QCoro::Task<void> storeWanted(bool wanted) = 0;
    virtual bool autostartStored() = 0;
    virtual QCoro::Task<void> storeAutostart(bool on) = 0;
    virtual QString mappingProtocol() const = 0;
    virtual QString mappingDescription() const = 0;
    // The error of the helper's start refusal CODE.
    virtual SelfServerError errorForCode(const QString& code) const;
    // Whether a refresh that finds the server running without a known
    // external host probes (without mapping).
    virtual bool probesOnRefresh() const = 0;

private:
    void renewLeaseLater(std::optional<int> leaseSeconds);
    QCoro::Task<void> removeMapping(int port, bool awaited);
    void setRun(SelfServerRunState run, std::optional<SelfServerError> error, std::optional<bool> busy);

    SelfServerDeps _deps;
    SelfServerAutostartNotifier _autostart;
    // The router found first, kept for the controller's life. Shared with
    // background removals that may outlive an operation.
    std::shared_ptr<std::optional<UpnpGateway>> _gateway = std::make_shared<std::optional<UpnpGateway>>();
    std::shared_ptr<ExternalHostProbe> _probe;
    std::unique_ptr<TimerHandle> _renewal;
    // Opened when the last background removal ends.
    std::shared_ptr<AsyncGate> _removal;
    bool _loadStarted = false;
    AsyncGate _loaded;
    // Gone with the controller: background work checks it after each wait.
    std::shared_ptr<const int> _alive = std::make_shared<const int>(0);
};

} // namespace orbvane
