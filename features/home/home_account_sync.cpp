/*
 * Brings local state in line with the account server: it fetches a record through the billing
 * service, compares it with what the notifiers and repositories hold, and writes the difference.
 * For servers, the entries are taken one by one while their local ids are collected, then unlisted
 * servers are removed and the default selection is checked against what is left. The local id, a
 * fixed prefix plus the entry's number, ties the server list, the id sets and the groups together.
 * Failures are logged at the level of a stage, an entry or a slot, which decides how much of the
 * remaining work still runs.
 */
#include "features/home/home_account_sync.h"

#include "core/app/account_records.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/app/device_name.h"
#include "core/diagnostics/error_reporter.h"
#include "core/fileserver/apply_account_to_file_server.h"
#include "core/fileserver/file_server_controller.h"
#include "core/models/hysteria2_server.h"
#include "core/models/tuic_server.h"
#include "core/network/billing_account.h"
#include "core/network/billing_api_service.h"
#include "core/network/system_message.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/force_tunnel_notifier.h"
#include "core/routing/managed_server_ids_notifier.h"
#include "core/routing/non_foreign_server_ids_notifier.h"
#include "core/routing/proxy_server_ids_notifier.h"
#include "core/routing/ru_domains_notifier.h"
#include "core/routing/ru_server_ids_notifier.h"
#include "core/routing/server_groups_notifier.h"
#include "core/routing/whitelist_server_ids_notifier.h"
#include "core/storage/routing_repository.h"
#include "core/util/ignoring_failure.h"
#include "core/util/log_categories.h"
#include "core/vpn/server_config_parser.h"
#include "core/vpn/server_ids.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_platform_channel.h"
#include "core/vpn/wireguard_conf.h"
#include "features/container/app_container.h"

#include <algorithm>

namespace orbvane {
namespace {

const QString kWgProvisionKind = QStringLiteral("wg_provision");

// Either mark is enough, and the Russian test comes before isForeign in the two checks below. So
// an entry falls in exactly one of three classes: kind "config_ru" with isForeign set is Russian,
// not foreign.
bool isRussianEntry(const AppServer& entry)
{
    return entry.kind == QLatin1String("config_ru") || entry.region == QLatin1String("ru");
}

bool isNonForeignEntry(const AppServer& entry)
{
    return !isRussianEntry(entry) && !entry.isForeign;
}

bool isForeignEntry(const AppServer& entry)
{
    return !isRussianEntry(entry) && entry.isForeign;
}

// A per-device entry is taken whatever its kind; a "wg_provision" entry without that mark is
// passed over.
bool takenFromAccount(const AppServer& entry)
{
    return entry.kind == QLatin1String("config") || entry.kind == QLatin1String("config_ru") || entry.perDevice;
}

// The prefix is also the test that removeUnlisted and groupOwnWireGuardServers use to tell account
// entries from other managed servers. Changing its form would cut stored servers off from their
// entries.
QString localIdOf(const AppServer& entry)
{
    return QLatin1String(kManagedServerIdPrefix) + QString::number(entry.id);
}

// Gives a copy, so the result stays valid when the list changes during a later wait.
std::optional<Server> findServer(const ServerList& servers, const QString& id)
{
    const auto found =
        std::find_if(servers.begin(), servers.end(), [&id](const Server& server) { return serverId(server) == id; });
    return found == servers.end() ? std::nullopt : std::optional<Server>(*found);
}

// Adds or removes ID so that the set holds it exactly when WANTED.
QCoro::Task<void> keepMembership(ServerIdSetNotifier* set, QString id, bool wanted)
{
    // Membership is checked first, so a sync that changes nothing writes nothing to the set.
    const bool present = set->state().contains(id);
    if (wanted && !present) {
        auto adding = set->add(id);
        co_await std::move(adding);
    } else if (!wanted && present) {
        auto removing = set->remove(id);
        co_await std::move(removing);
    }
}

} // namespace

HomeAccountSync::HomeAccountSync(AppContainer& app) : _app(app) {}

// --- managed servers ----------------------------------------------------------

QCoro::Task<void> HomeAccountSync::syncManagedServers()
{
    auto servers = syncServers();
    co_await std::move(servers);
    auto domains = syncRuDomains();
    co_await std::move(domains);
    auto forced = syncForceTunnel();
    co_await std::move(forced);
    auto relays = syncRelays();
    co_await std::move(relays);
}

// The order matters: removal needs the complete set of listed ids, and the selection check needs
// the list and groups as removal left them. An exception that gets this far skips the remaining
// steps, so a failed fetch removes no server. An answer that arrives but is empty leaves the set
// empty, and then every managed server with the prefix is removed.
QCoro::Task<void> HomeAccountSync::syncServers()
{
    try {
        auto fetching = _app.core().billing().getServers();
        const QList<AppServer> entries = co_await std::move(fetching);
        QSet<QString> seen;
        for (const AppServer& entry : entries) {
            auto syncing = syncServerEntry(entry, &seen);
            co_await std::move(syncing);
        }
        auto grouping = groupOwnWireGuardServers(entries);
        co_await std::move(grouping);
        auto removing = removeUnlisted(seen);
        co_await std::move(removing);
        auto checking = checkSelection();
        co_await std::move(checking);
    } catch (const std::exception& error) {
        qCInfo(lcApp, "managed servers not synced: %s", error.what());
    }
}

QCoro::Task<void> HomeAccountSync::syncServerEntry(AppServer entry, QSet<QString>* seen)
{
    if (!takenFromAccount(entry))
        co_return;
    const QString localId = localIdOf(entry);
    // Noted before the configuration is fetched or read, so an entry whose configuration fails
    // still counts as listed and its stored server is not removed.
    seen->insert(localId);
    // Flags and group come before the early return below, so a node that is already provisioned
    // still follows changes made in the account.
    auto flags = syncEntryFlags(entry, localId);
    co_await std::move(flags);
    // The stored list decides: once the server is gone from it, the same entry is provisioned
    // again. Per-device entries of other kinds do not stop here and have their configuration
    // fetched on each sync that calls for it.
    if (entry.perDevice && entry.kind == kWgProvisionKind && findServer(_app.core().serverList().state(), localId))
        co_return; // a provisioned node is never provisioned again
    auto texting = entryConfigText(entry, localId);
    const QString text = co_await std::move(texting);
    // Without any text there is nothing to compare, so a stored server stays as it is.
    if (text.isEmpty())
        co_return;
    auto taking = takeEntryServer(entry, localId, text);
    co_await std::move(taking);
}

// Writes the account's view of one entry under its local id, even if no server is stored under it
// yet. Foreign has no set of its own: it shows as absence from both the Russian and the
// non-foreign set. An entry that turns from Russian to foreign therefore leaves the first and does
// not enter the second.
QCoro::Task<void> HomeAccountSync::syncEntryFlags(AppServer entry, QString localId)
{
    auto grouping = _app.graph().serverGroups().set(localId, entry.group.trimmed());
    co_await std::move(grouping);
    auto whitelist = keepMembership(&_app.graph().whitelistServerIds(), localId, entry.isWhitelist);
    co_await std::move(whitelist);
    auto proxy = keepMembership(&_app.graph().proxyServerIds(), localId, entry.isProxy);
    co_await std::move(proxy);
    auto russian = keepMembership(&_app.graph().ruServerIds(), localId, isRussianEntry(entry));
    co_await std::move(russian);
    auto nonForeign = keepMembership(&_app.graph().nonForeignServerIds(), localId, isNonForeignEntry(entry));
    co_await std::move(nonForeign);
}

QCoro::Task<QString> HomeAccountSync::entryConfigText(AppServer entry, QString localId)
{
    const QString listed = entry.config.trimmed();
    // A per-device entry that is foreign or Russian is provisioned at once. A non-foreign one is
    // provisioned only if it is of the provisioning kind or is the current default; otherwise its
    // listed text is used and no call is made.
    const bool provision = entry.perDevice && (!isNonForeignEntry(entry) || entry.kind == kWgProvisionKind ||
                                               _app.graph().defaultServerId().state() == localId);
    QString text = listed;
    if (provision) {
        try {
            auto provisioning =
                _app.core().billing().provisionDeviceOnNode(_app.core().routing().getOrCreateClientId(), entry.id);
            text = (co_await std::move(provisioning)).trimmed();
        } catch (const std::exception& error) {
            qCInfo(lcApp, "node %lld not provisioned, its listed configuration is used: %s", entry.id, error.what());
            text = listed;
        }
    }
    // An empty provisioning answer falls back to the listed text just as a failed call does. The
    // result is empty only when both are.
    co_return text.isEmpty() ? listed : text;
}

// Makes the stored server match the entry: a new one is added and marked managed, a changed one is
// replaced, and an equal one is left alone. Text that cannot be read never costs a stored server,
// since every path that removes one needs a parsed result.
QCoro::Task<void> HomeAccountSync::takeEntryServer(AppServer entry, QString localId, QString text)
{
    std::optional<Server> parsed;
    try {
        // The entry's id and name go over the parsed ones, so the server can be found by its local
        // id later and a rename in the account counts as a change.
        parsed = copyServerWith(parseServerConfig(text, entry.name), localId, entry.name);
    } catch (const std::exception& error) {
        qCInfo(lcApp, "%s: configuration not read: %s", qPrintable(localId), error.what());
    }
    const std::optional<Server> existing = findServer(_app.core().serverList().state(), localId);
    // Checked before the add and replace paths, so a node that switches to one of these protocols
    // also loses its earlier stored server.
    if (parsed && (std::holds_alternative<Hysteria2Server>(*parsed) || std::holds_alternative<TuicServer>(*parsed))) {
        // Hysteria2 and TUIC are never taken from the account.
        if (existing) {
            auto removing = _app.core().serverList().remove(localId);
            co_await std::move(removing);
        }
        co_return;
    }
    if (!existing) {
        if (!parsed)
            co_return;
        try {
            auto adding = _app.core().serverList().add(*parsed);
            co_await std::move(adding);
            // The managed mark is what lets removeUnlisted find this server once the account stops
            // listing it.
            auto managing = _app.graph().managedServerIds().add(localId);
            co_await std::move(managing);
            // Only a foreign entry sets a default, and only when there is none, so a choice
            // already made is kept.
            if (isForeignEntry(entry) && !_app.graph().defaultServerId().state()) {
                auto defaulting = _app.graph().defaultServerId().set(QString::fromLatin1(kAutoForeignServerId));
                co_await std::move(defaulting);
            }
        } catch (const std::exception& error) {
            qCInfo(lcApp, "%s not added: %s", qPrintable(localId), error.what());
        }
        co_return;
    }
    // Equal servers are not rewritten, so an unchanged account leaves the list untouched.
    if (!parsed || *parsed == *existing)
        co_return;
    // Replaced by removing and adding under the same id. The managed mark, flags and group are
    // keyed by that id and need no update.
    auto removing = _app.core().serverList().remove(localId);
    co_await std::move(removing);
    auto adding = _app.core().serverList().add(*parsed);
    co_await std::move(adding);
}

// Puts managed servers without the account prefix into the group of the first provisioning entry;
// registerDevice, for one, marks a server under the id its own parsing gave. Without such an entry
// the groups stay as they are, while an entry with a blank group passes on an empty one.
QCoro::Task<void> HomeAccountSync::groupOwnWireGuardServers(QList<AppServer> entries)
{
    const auto provisioned = std::find_if(entries.begin(), entries.end(),
                                          [](const AppServer& entry) { return entry.kind == kWgProvisionKind; });
    if (provisioned == entries.end())
        co_return;
    const QString group = provisioned->group.trimmed();
    QStringList own;
    for (const QString& id : _app.graph().managedServerIds().state())
        if (!id.startsWith(QLatin1String(kManagedServerIdPrefix)))
            own.append(id);
    // The ids are collected and sorted before the first wait, so the writes come in the same order
    // each time and do not depend on the set staying unchanged.
    own.sort();
    for (const QString& id : own) {
        auto grouping = _app.graph().serverGroups().set(id, group);
        co_await std::move(grouping);
    }
}

// Drops managed servers that the account no longer lists. With entries 4 and 7 listed and 4, 5 and
// 7 managed, only 5 goes. Managed ids without the prefix are skipped, because no entry could ever
// list them.
QCoro::Task<void> HomeAccountSync::removeUnlisted(QSet<QString> seen)
{
    // A copy: the set changes while the loop runs.
    QStringList gone;
    for (const QString& id : _app.graph().managedServerIds().state())
        if (id.startsWith(QLatin1String(kManagedServerIdPrefix)) && !seen.contains(id))
            gone.append(id);
    gone.sort();
    for (const QString& id : gone) {
        auto removing = _app.core().serverList().remove(id);
        co_await std::move(removing);
        auto unmanaging = _app.graph().managedServerIds().remove(id);
        co_await std::move(unmanaging);
        auto unRussian = _app.graph().ruServerIds().remove(id);
        co_await std::move(unRussian);
        auto unNonForeign = _app.graph().nonForeignServerIds().remove(id);
        co_await std::move(unNonForeign);
        // An empty group is how the id is taken out of its group.
        auto ungrouping = _app.graph().serverGroups().set(id, QString());
        co_await std::move(ungrouping);
    }
}

// Falls back to the automatic foreign choice when the stored default points to something no longer
// available. The ids and groups are read here rather than passed in, so they reflect the removals
// just made.
QCoro::Task<void> HomeAccountSync::checkSelection()
{
    QSet<QString> ids;
    for (const Server& server : _app.core().serverList().state())
        ids.insert(serverId(server));
    if (!isUnavailableManagedSelection(_app.graph().defaultServerId().state(), ids,
                                       _app.graph().serverGroups().state()))
        co_return;
    auto defaulting = _app.graph().defaultServerId().set(QString::fromLatin1(kAutoForeignServerId));
    co_await std::move(defaulting);
}

QCoro::Task<void> HomeAccountSync::syncRuDomains()
{
    try {
        auto fetching = _app.core().billing().getRuDomains();
        QStringList domains = co_await std::move(fetching);
        // An empty answer clears the stored list.
        auto storing = _app.graph().ruDomains().setServerList(std::move(domains));
        co_await std::move(storing);
    } catch (const std::exception& error) {
        qCInfo(lcApp, "Russian domains not synced: %s", error.what());
    }
}

QCoro::Task<void> HomeAccountSync::syncForceTunnel()
{
    try {
        auto fetching = _app.core().billing().getForceTunnel();
        QStringList entries = co_await std::move(fetching);
        // Unlike the Russian domains, an empty answer is ignored here and the stored entries stay
        // in force.
        if (entries.isEmpty())
            co_return;
        auto storing = _app.graph().forceTunnel().setServerList(std::move(entries));
        co_await std::move(storing);
    } catch (const std::exception& error) {
        qCInfo(lcApp, "forced tunnel not synced: %s", error.what());
    }
}

QCoro::Task<void> HomeAccountSync::syncRelays()
{
    try {
        auto fetching = _app.core().billing().getFsRelays();
        QList<FsRelay> relays = co_await std::move(fetching);
        // An empty answer keeps the relays already set; otherwise they go to the active slot's
        // file server only.
        if (relays.isEmpty())
            co_return;
        auto storing = _app.core().activeFileServerCtrl().setFsRelays(std::move(relays));
        co_await std::move(storing);
    } catch (const std::exception& error) {
        qCInfo(lcApp, "file-server relays not synced: %s", error.what());
    }
}

// --- device registration and name ---------------------------------------------

QCoro::Task<void> HomeAccountSync::maybeRegisterDevice()
{
    if (_registerTried)
        co_return;
    // Set before the first wait, so a second call made while the registration is still under way
    // returns at once. It is also set when the installation turns out to be registered already.
    _registerTried = true;
    if (_app.core().routing().getAmsterdamProvisioned())
        co_return;
    const QString clientId = _app.core().routing().getOrCreateClientId();
    auto fingerprinting = _app.graph().vpnChannel().deviceFingerprint();
    const std::optional<QString> fingerprint = co_await std::move(fingerprinting);
    auto naming = _app.graph().vpnChannel().getSystemUserName();
    const std::optional<QString> userName = co_await std::move(naming);
    try {
        auto registering = registerDevice(clientId, fingerprint, userName);
        co_await std::move(registering);
    } catch (const std::exception& error) {
        // The stored flag stays false: the next run tries again.
        qCInfo(lcApp, "device not registered: %s", error.what());
    }
}

QCoro::Task<void> HomeAccountSync::registerDevice(QString clientId, std::optional<QString> fingerprint,
                                                  std::optional<QString> userName)
{
    RoutingRepository& routing = _app.core().routing();
    // The legacy slot counts as secondary only beside other slots: alone it gives false, as one of
    // two it gives true. Any other slot is always secondary.
    const bool secondary = routing.isLegacySlot(clientId) ? routing.listAccountSlots().size() > 1 : true;
    auto registering = _app.core().billing().registerDevice(clientId, fingerprint, pickDeviceName(clientId, userName),
                                                            secondary, QString::fromLatin1(kRegisterPlatform));
    const BillingDevice device = co_await std::move(registering);
    // The device id is stored before the configuration is read, so it is kept even if parsing
    // throws afterwards.
    auto storing = routing.setDeviceId(device.deviceId);
    co_await std::move(storing);
    _registeredDeviceId = device.deviceId;
    // The device status reads the record now registered instead of
    // registering the device a second time.
    _app.accounts().deviceStatus().invalidate();
    const QString config = device.config.value_or(QString()).trimmed();
    // A registration without a configuration is still complete: no server is added, but the
    // installation is marked below.
    if (!config.isEmpty()) {
        const Server server = parseWireGuardConf(config, QString::fromLatin1(kDeviceServerName));
        auto adding = _app.core().serverList().add(server);
        co_await std::move(adding);
        auto managing = _app.graph().managedServerIds().add(serverId(server));
        co_await std::move(managing);
        if (!_app.graph().defaultServerId().state()) {
            auto defaulting = _app.graph().defaultServerId().set(QString::fromLatin1(kAutoForeignServerId));
            co_await std::move(defaulting);
        }
    }
    // Marked last, so a failure while storing or importing leaves the flag unset and a later run
    // registers again.
    auto marking = routing.setAmsterdamProvisioned();
    co_await std::move(marking);
}

// Replaces a blank or automatic name of the current device with one picked on this machine. It
// needs an account record that marks one of its devices as current; without that it changes
// nothing.
QCoro::Task<void> HomeAccountSync::maybeFixLocalDeviceName()
{
    try {
        auto loading = _app.accounts().activeAccount().future();
        const std::optional<BillingAccount> account = co_await std::move(loading);
        if (!account)
            co_return;
        const auto current = std::find_if(account->devices.begin(), account->devices.end(),
                                          [](const BillingAccountDevice& device) { return device.isCurrent; });
        if (current == account->devices.end())
            co_return;
        const QString name = current->name.value_or(QString()).trimmed();
        if (!name.isEmpty() && !isAutoDeviceName(name))
            co_return; // chosen by the user
        const QString clientId = _app.core().routing().getOrCreateClientId();
        auto naming = _app.graph().vpnChannel().getSystemUserName();
        const QString wanted = pickDeviceName(clientId, co_await std::move(naming));
        // Renaming has to bring a gain: if the picked name is itself automatic, or already the
        // stored one, no call is made.
        if (isAutoDeviceName(wanted) || wanted == name)
            co_return;
        auto renaming = _app.core().billing().renameDevice(clientId, current->deviceId, wanted);
        co_await std::move(renaming);
        // The cached account still carries the old name, so it is dropped and has to be loaded
        // again.
        _app.accounts().invalidateActiveAccount();
    } catch (const std::exception& error) {
        qCInfo(lcApp, "device name not corrected: %s", error.what());
    }
}

// --- other accounts and the system message ------------------------------------

QCoro::Task<void> HomeAccountSync::syncNonActiveSlotAccounts(std::function<bool()> mounted)
{
    // The active slot is read once, before the loop, so every slot is compared with the same id
    // even if the user switches during a wait.
    const QString active = _app.core().routing().getOrCreateClientId();
    for (const AccountSlot& slot : _app.core().routing().listAccountSlots()) {
        if (!mounted())
            co_return;
        if (slot.clientId == active)
            continue;
        // The handler sits inside the loop, so a slot whose account cannot be fetched does not
        // keep the later ones from being synced.
        try {
            auto fetching = _app.core().billing().getAccount(slot.clientId);
            const BillingAccount account = co_await std::move(fetching);
            FileServerController* controller = _app.core().fileServerController(slot.clientId);
            // Asked again because the session may have ended during the fetch; the check at the
            // top of the loop then ends the run. An account without an email, or a slot without a
            // controller, is just passed over.
            if (!mounted() || account.email.isEmpty() || !controller)
                continue;
            auto applying = applyAccountAndSync(account, controller);
            co_await std::move(applying);
        } catch (const std::exception& error) {
            qCInfo(lcApp, "account of slot %s not synced: %s", qPrintable(slot.clientId), error.what());
        }
    }
}

QCoro::Task<void> HomeAccountSync::applyAccountAndSync(BillingAccount account, FileServerController* controller)
{
    auto applying = applyAccountToFileServer(account, *controller);
    co_await std::move(applying);
    QStringList peers;
    for (const BillingAccountDevice& device : account.devices)
        peers.append(QStringLiteral("d") + QString::number(device.deviceId));
    // Nobody waits for this sync, and it may run on after this coroutine has ended, so the
    // controller has to outlive it. Its failure is absorbed here because no caller is left to
    // receive it.
    ErrorReporter::runDetached(ignoringFailure(controller->syncWithDevices(peers), QStringLiteral("device sync")));
}

QCoro::Task<void> HomeAccountSync::maybeNotifySystemMessage()
{
    try {
        auto fetching = _app.core().billing().fetchSystemMessage();
        const SystemMessage message = co_await std::move(fetching);
        // A message without an id could not be remembered as notified, so it is treated like a
        // hidden one.
        if (!message.show() || !message.id)
            co_return;
        // With 5 stored, message 5 is skipped and message 6 goes through, taking its place in the
        // store.
        if (*message.id == _app.core().routing().getNotifiedSystemMessageId())
            co_return;
        // Stored first: each message is notified at most once, even when
        // sending fails.
        auto storing = _app.core().routing().setNotifiedSystemMessageId(*message.id);
        co_await std::move(storing);
        auto notifying = _app.graph().vpnChannel().notifySystemMessage(message.text);
        co_await std::move(notifying);
    } catch (const std::exception& error) {
        qCInfo(lcApp, "system message not notified: %s", error.what());
    }
}

} // namespace orbvane
