#pragma once

#include "core/models/account_slot.h"
#include "core/models/app_route_rule.h"
#include "core/models/mock_location.h"
#include "core/routing/ad_block_mode.h"
#include "core/routing/split_tunnel_config.h"
#include "core/storage/secret_values.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>

namespace orbvane {

class AsyncGate;
class Clock;
class Keychain;
class PreferenceStore;

// The typed front of the preference store: every setting of the VPN core,
// the routing lists, the account slots, the quick buttons and the app
// preferences goes through here under its fixed key (core/storage/
// preference_keys.h).
//
// Settings of one account live under keys scoped to its slot: the bare key
// for the legacy (first) slot, else the key + "::a::" + client id.
//
// Getters are synchronous and turn an absent key into its default; a value
// stored with another type makes them throw PreferenceTypeError. Setters
// update the in-memory copy before they first wait and complete when the
// value is persisted. Secrets (tokens, password) live in the keychain; their
// getters are tasks too. Values of those keys left in the preference store
// by older versions are moved to the keychain when the repository is created.
class RoutingRepository {
public:
    RoutingRepository(PreferenceStore& preferences, Keychain& keychain, Clock& clock);
    ~RoutingRepository();
    RoutingRepository(const RoutingRepository&) = delete;
    RoutingRepository& operator=(const RoutingRepository&) = delete;

    PreferenceStore& preferences() { return _preferences; }
    // Completes when the move of old secrets out of the preference store has
    // ended (values the keychain refused stay in the store).
    QCoro::Task<void> secretsMoved();

    // --- scoping ---------------------------------------------------------
    QString scopedKeyFor(const QString& key, const QString& clientId);
    QString accountScopedKey(const QString& key);
    bool isLegacySlot(const QString& clientId);

    // --- account slots ---------------------------------------------------
    QList<AccountSlot> listAccountSlots();
    int accountCount();
    QString getOrCreateClientId();
    QCoro::Task<QString> addAccountSlot();
    QCoro::Task<void> switchActiveSlot(QString clientId);
    QCoro::Task<void> removeAccountSlot(QString clientId);
    QCoro::Task<std::optional<QString>> switchToExistingAccountSlot(QString email);
    QCoro::Task<bool> dedupeSlots();
    QCoro::Task<void> updateSlotMeta(QString clientId, QString accountEmail);

    // --- per-slot values (active slot) -------------------------------------
    std::optional<QString> getAccountEmail();
    QCoro::Task<void> setAccountEmail(std::optional<QString> email);
    QCoro::Task<std::optional<QString>> getAccessToken();
    QCoro::Task<std::optional<QString>> getRefreshToken();
    QCoro::Task<void> setTokens(std::optional<QString> accessToken, std::optional<QString> refreshToken);
    QCoro::Task<std::optional<QString>> getAccountPassword();
    QCoro::Task<void> setAccountPassword(std::optional<QString> password);
    std::optional<qint64> getDeviceId();
    QCoro::Task<void> setDeviceId(std::optional<qint64> id);
    std::optional<QString> getVpnOwnerSlot();
    QCoro::Task<void> setVpnOwnerSlot(std::optional<QString> clientId);
    bool getRemoteAccessAutoStart();
    bool getRemoteAccessAutoStartForSlot(const QString& clientId);
    QCoro::Task<void> setRemoteAccessAutoStart(bool value);
    // Switches the slot's remote-access autostart off (its only use).
    QCoro::Task<void> setRemoteAccessAutoStartForSlot(QString clientId);
    bool getAutoConnectOnLaunch();
    // Switches auto-connect off for the active slot; switching on goes
    // through enableAutoConnectOnLaunchExclusive.
    QCoro::Task<void> setAutoConnectOnLaunch();
    // Switches it on for the active slot and off for all others; returns the
    // names (e-mail, else client id) of the slots switched off.
    QCoro::Task<QStringList> enableAutoConnectOnLaunchExclusive();
    int defaultPortForSlot(const QString& clientId);

    // --- the file-server controller's per-slot values (read only) ---------
    QString fsRoot(const QString& clientId);
    bool fsRunning(const QString& clientId);
    bool fsRemoteEnabled(const QString& clientId);
    bool fsSyncDevices(const QString& clientId);

    // --- quick buttons -----------------------------------------------------
    enum class QuickButton { Vpn, RemoteAccess, FolderLauncher, Screenshot, Photo, Notes, TextNote, Voice };
    bool getButtonForSlot(QuickButton button, const QString& clientId);
    QCoro::Task<void> setButtonForSlot(QuickButton button, QString clientId, bool value);

    bool getFloatingButton();
    bool getFloatingButtonForSlot(const QString& clientId);
    QCoro::Task<void> setFloatingButton(bool value);
    QCoro::Task<void> setFloatingButtonForSlot(QString clientId, bool value);
    bool getRemoteFloatingButton();
    bool getRemoteFloatingButtonForSlot(const QString& clientId);
    QCoro::Task<void> setRemoteFloatingButton(bool value);
    QCoro::Task<void> setRemoteFloatingButtonForSlot(QString clientId, bool value);
    bool getFolderLauncher();
    bool getFolderLauncherForSlot(const QString& clientId);
    bool getScreenshotButton();
    bool getScreenshotButtonForSlot(const QString& clientId);
    QCoro::Task<void> setScreenshotButton(bool value);
    QCoro::Task<void> setScreenshotButtonForSlot(QString clientId, bool value);
    bool getPhotoButton();
    bool getPhotoButtonForSlot(const QString& clientId);
    QCoro::Task<void> setPhotoButton(bool value);
    QCoro::Task<void> setPhotoButtonForSlot(QString clientId, bool value);
    bool getNotesButton();
    bool getNotesButtonForSlot(const QString& clientId);
    QCoro::Task<void> setNotesButton(bool value);
    QCoro::Task<void> setNotesButtonForSlot(QString clientId, bool value);
    bool getTextNoteButton();
    bool getTextNoteButtonForSlot(const QString& clientId);
    QCoro::Task<void> setTextNoteButton(bool value);
    QCoro::Task<void> setTextNoteButtonForSlot(QString clientId, bool value);
    bool getVoiceButton();
    bool getVoiceButtonForSlot(const QString& clientId);
    QCoro::Task<void> setVoiceButton(bool value);
    QCoro::Task<void> setVoiceButtonForSlot(QString clientId, bool value);

    // Target lists for the overlay buttons and the tray app: each entry a
    // QVariantMap with the keys the runner expects ("n" counts every slot
    // from 1).
    QVariantList vpnFloatingSlots();
    QVariantList remoteFloatingSlots();
    QVariantList folderLauncherSlots();
    QVariantList screenshotTargetsByAccount();
    QVariantList photoTargetsByAccount();
    QVariantList notesTargetsByAccount();
    QVariantList textNoteTargetsByAccount();
    QVariantList voiceTargetsByAccount();
    QVariantList tallowickTraySlots();

    QString getButtonsPlace();
    QCoro::Task<void> setButtonsPlace(QString place);
    bool floatingButtonsAllowed();
    bool tallowickTrayAllowed();

    // --- app preferences ---------------------------------------------------
    bool getManualStop();
    QCoro::Task<void> setManualStop(bool value);
    std::optional<QString> getAppLocale();
    QCoro::Task<void> setAppLocale(std::optional<QString> code);
    QString getThemeMode();
    QCoro::Task<void> setThemeMode(QString mode);
    bool getLaunchOnBoot();
    QCoro::Task<void> setLaunchOnBoot(bool value);
    bool getLaunchMinimized();
    QCoro::Task<void> setLaunchMinimized(bool value);
    bool getShowNotification();
    QCoro::Task<void> setShowNotification(bool value);
    bool isAutoUpdateEnabled();
    QCoro::Task<void> setAutoUpdateEnabled(bool value);
    bool isBetaChannel();
    QCoro::Task<void> setBetaChannel(bool value);
    bool getAutostartSeeded();
    QCoro::Task<void> setAutostartSeeded();
    bool getDataNoticeSeen();
    QCoro::Task<void> setDataNoticeSeen();
    qint64 getNotifiedSystemMessageId();
    QCoro::Task<void> setNotifiedSystemMessageId(qint64 id);
    QString pasteTextFormat();
    QCoro::Task<void> setPasteTextFormat(QString format);
    QString pasteImageFormat();
    QCoro::Task<void> setPasteImageFormat(QString format);
    bool isPasteAsFileEnabled();
    QCoro::Task<void> setPasteAsFileEnabled(bool value);
    QString photoFit();
    QCoro::Task<void> setPhotoFit(QString mode);
    bool getAmsterdamProvisioned();
    QCoro::Task<void> setAmsterdamProvisioned();
    QCoro::Task<void> setLastShareDir(QString path);
    QString getDefaultCameraName();
    QCoro::Task<void> setDefaultCameraName(QString name);
    std::optional<MockLocation> getActiveMock();
    QCoro::Task<void> setActiveMock(std::optional<MockLocation> location);
    QList<MockLocation> getMockFavorites();
    QCoro::Task<void> setMockFavorites(QList<MockLocation> favorites);

    // --- routing lists --------------------------------------------------------
    // Server-id lists with set semantics: stored order, no duplicates; every
    // add or remove writes the whole list, changed or not.
    QStringList getManagedServerIds();
    QStringList getRuServerIds();
    QStringList getNonForeignServerIds();
    QStringList getProxyServerIds();
    QStringList getWhitelistServerIds();
    QCoro::Task<void> addManagedServerId(QString id);
    QCoro::Task<void> addRuServerId(QString id);
    QCoro::Task<void> addNonForeignServerId(QString id);
    QCoro::Task<void> addProxyServerId(QString id);
    QCoro::Task<void> addWhitelistServerId(QString id);
    QCoro::Task<void> removeManagedServerId(QString id);
    QCoro::Task<void> removeRuServerId(QString id);
    QCoro::Task<void> removeNonForeignServerId(QString id);
    QCoro::Task<void> removeProxyServerId(QString id);
    QCoro::Task<void> removeWhitelistServerId(QString id);

    QMap<QString, QString> getServerGroups();
    // A blank name removes the server's group.
    QCoro::Task<void> setServerGroup(QString serverId, QString name);

    // Servers marked dead within the last 30 minutes, in stored order.
    QStringList getDeadServerIds();
    // Marks (or clears) a server and drops marks older than an hour.
    QCoro::Task<void> setServerDead(QString serverId, bool dead);

    // The server remembered for a network within the last 30 days.
    std::optional<QString> getNetworkTransport(const QString& networkKey);
    QCoro::Task<void> setNetworkTransport(QString networkKey, QString serverId);

    // "__auto__" of older versions reads as "__auto_foreign__".
    std::optional<QString> getDefaultServerId();
    QCoro::Task<void> setDefaultServerId(std::optional<QString> id);
    std::optional<QString> getLastAutoResolvedId();
    QCoro::Task<void> setLastAutoResolvedId(std::optional<QString> id);
    bool getKillSwitch();
    QCoro::Task<void> setKillSwitch(bool value);
    AdBlockMode getAdBlockMode();
    QCoro::Task<void> setAdBlockMode(AdBlockMode mode);

    // The account server's list, or the built-in one while that is absent
    // or empty.
    QStringList getForceTunnel();
    QCoro::Task<void> setForceTunnelServer(QStringList entries);

    QString getRuRouteTarget();
    QCoro::Task<void> setRuRouteTarget(QString target);
    QStringList getRuDomainsServer();
    QCoro::Task<void> setRuDomainsServer(QStringList domains);
    QStringList getRuDomainsAdded();
    QStringList getRuDomainsRemoved();
    QCoro::Task<void> addRuDomain(QString domain);
    QCoro::Task<void> removeRuDomain(QString domain);
    QStringList getEffectiveRuDomains();
    bool getRuWideDomains();
    QCoro::Task<void> setRuWideDomains(bool value);
    QStringList getRuAppsAuto();
    QCoro::Task<void> setRuAppsAuto(QStringList apps);
    QStringList getRuAppsAdded();
    QStringList getRuAppsRemoved();
    QCoro::Task<void> addRuApp(QString packageName);
    QCoro::Task<void> removeRuApp(QString packageName);
    QStringList getEffectiveRuApps();
    QStringList getRuRuleApplied();
    // Makes the rules of the Russian apps follow `target` (a direct target
    // or a server id among `serverIds`); rules it made earlier go when the
    // target is automatic or a group. Returns the saved rules.
    QCoro::Task<QList<AppRouteRule>> reconcileRuAppRules(QString target, QSet<QString> serverIds,
                                                         QHash<QString, qint64> uidFor);

    // Stored rules that cannot be read throw FormatError: a damaged list is
    // never silently replaced.
    QList<AppRouteRule> getRules();
    QCoro::Task<void> saveRules(QList<AppRouteRule> rules);
    QCoro::Task<QList<AppRouteRule>> upsertRule(AppRouteRule rule);
    QCoro::Task<QList<AppRouteRule>> removeRule(QString packageName);

    // Throws FormatError for a stored text that cannot be read.
    SplitTunnelConfig getSplitTunnel();
    QCoro::Task<void> setSplitTunnel(SplitTunnelConfig config);

private:
    QStringList idSet(const char* key);
    QCoro::Task<void> changeIdSet(const char* key, const QString& id, bool present);
    QStringList storedList(const char* key);
    QCoro::Task<void> moveBetweenLists(const char* into, const char* outOf, const QString& entry, bool normalise);

    void ensureAccounts();
    QString legacyClientId();
    QCoro::Task<void> saveSlots(const QList<AccountSlot>& slotList);
    QString activeClientId();
    QCoro::Task<void> setActiveClientId(const QString& clientId);
    QCoro::Task<void> removeSlotKeys(QString clientId);
    QString rootOf(const QString& clientId);

    void ensureFloatingFlagsMigrated();
    QVariantList captureTargets(QuickButton button, bool activeSlotFallback);
    QVariantList slotTargets(QuickButton button);

    QCoro::Task<std::optional<QString>> readSecret(const QString& key);
    QCoro::Task<void> writeSecret(QString key, std::optional<QString> value);
    void startSecretMove();

    bool boolOr(const QString& key, bool fallback) const;
    QString textOr(const QString& key, const QString& fallback) const;
    QCoro::Task<void> setTextOrRemove(const QString& key, const std::optional<QString>& value);

    PreferenceStore& _preferences;
    Keychain& _keychain;
    Clock& _clock;
    SecretValues _secrets;
    std::shared_ptr<AsyncGate> _secretsMoved;
    bool _accountsEnsured = false;
    bool _floatingFlagsMigrated = false;
};

} // namespace orbvane
