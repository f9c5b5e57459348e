#pragma once

#include "core/network/app_server.h"
#include "core/network/billing_account.h"
#include "core/network/billing_device.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace orbvane {

class AppContainer;
class FileServerController;

// What the home session keeps in step with the account server: the
// account's managed servers with their flags and groups, the Russian
// domains, the forced-tunnel entries and the file-server relays; the
// registration of this installation; an automatic device name; the file
// servers of the signed-in accounts that are not active; and the service's
// system message, notified once.
//
// Every operation catches its own failures (they are logged) and never
// throws. Lives on the event loop inside one HomeSession, as long as the
// container.
class HomeAccountSync {
public:
    // The stored flag that marks this installation as registered.
    static constexpr const char* kRegisteredKey = "orbvane.provisioning.amsterdam_done.v1";
    // The name the per-device WireGuard configuration is imported under.
    static constexpr const char* kDeviceServerName = "Amsterdam Server";
    // The platform the registration names: the account server offers the
    // per-device configuration only to the platforms it knows, and this
    // desktop build is registered as the product's desktop platform.
    static constexpr const char* kRegisterPlatform = "macos";

    explicit HomeAccountSync(AppContainer& app);

    // Four stages (servers, Russian domains, forced tunnel, relays), each
    // on its own: a failing stage leaves its data as it was.
    QCoro::Task<void> syncManagedServers();
    // Once per run, and only until the installation is registered.
    QCoro::Task<void> maybeRegisterDevice();
    QCoro::Task<void> maybeFixLocalDeviceName();
    // Stops between slots once MOUNTED answers false.
    QCoro::Task<void> syncNonActiveSlotAccounts(std::function<bool()> mounted);
    QCoro::Task<void> maybeNotifySystemMessage();
    // Hands the account to the slot's file server, then starts (without
    // waiting) a sync with the account's devices, "d" and each device id in
    // the record's order.
    static QCoro::Task<void> applyAccountAndSync(BillingAccount account, FileServerController* controller);

    bool registerTried() const { return _registerTried; }
    // The device the last registration of this run stored, if any.
    std::optional<qint64> registeredDeviceId() const { return _registeredDeviceId; }

private:
    QCoro::Task<void> syncServers();
    QCoro::Task<void> syncServerEntry(AppServer entry, QSet<QString>* seen);
    QCoro::Task<void> syncEntryFlags(AppServer entry, QString localId);
    QCoro::Task<QString> entryConfigText(AppServer entry, QString localId);
    QCoro::Task<void> takeEntryServer(AppServer entry, QString localId, QString text);
    QCoro::Task<void> groupOwnWireGuardServers(QList<AppServer> entries);
    QCoro::Task<void> removeUnlisted(QSet<QString> seen);
    QCoro::Task<void> checkSelection();
    QCoro::Task<void> syncRuDomains();
    QCoro::Task<void> syncForceTunnel();
    QCoro::Task<void> syncRelays();
    QCoro::Task<void> registerDevice(QString clientId, std::optional<QString> fingerprint,
                                     std::optional<QString> userName);

    AppContainer& _app;
    bool _registerTried = false;
    std::optional<qint64> _registeredDeviceId;
};

} // namespace orbvane
