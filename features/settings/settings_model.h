#pragma once

#include "core/routing/ad_block_mode.h"
#include "core/util/value_notifier.h"
#include "features/preferences/theme_mode.h"
#include "features/settings/settings_choices.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace orbvane {

class AdBlockModeNotifier;
class AppLocaleNotifier;
class AppLockController;
class AppThemeModeNotifier;
class AutoConnectOnLaunchNotifier;
class BootVpnBusyNotifier;
class BootVpnNotifier;
class ButtonsPlaceNotifier;
class FlagNotifier;
class Keychain;
class KillSwitchNotifier;
class LaunchMinimizedNotifier;
class LaunchOnBootNotifier;
class Platform;
class PreferenceStore;
class QuickButtonNotifier;
class RemoteAccessAutoStartNotifier;
class RoutingRepository;
class RuWideDomainsNotifier;
class ServersNotifier;
class ShowNotificationNotifier;
class VpnController;
class VpnPlatformChannel;
class VpnStatusNotifier;

// What the settings page's model reads and drives.
struct SettingsModelDeps {
    RoutingRepository& routing;
    PreferenceStore& preferences;
    // Whether the secrets sit in a file.
    Keychain& keychain;
    // Links to the maker's site.
    Platform& platform;
    // --- the app ------------------------------------------------------------
    AppLocaleNotifier& appLocale;
    AppThemeModeNotifier& appThemeMode;
    AppLockController& appLock;
    LaunchOnBootNotifier& launchOnBoot;
    LaunchMinimizedNotifier& launchMinimized;
    ShowNotificationNotifier& showNotification;
    // --- the quick buttons (the active slot's switches) and their place ------
    QuickButtonNotifier& floatingButton;
    QuickButtonNotifier& screenshotButton;
    QuickButtonNotifier& photoButton;
    QuickButtonNotifier& notesButton;
    QuickButtonNotifier& voiceButton;
    QuickButtonNotifier& textNoteButton;
    ButtonsPlaceNotifier& buttonsPlace;
    // --- the VPN ------------------------------------------------------------
    VpnController& vpn;
    VpnStatusNotifier& vpnStatus;
    // The runner's updater and its version.
    VpnPlatformChannel& vpnChannel;
    ServersNotifier& servers;
    KillSwitchNotifier& killSwitch;
    AutoConnectOnLaunchNotifier& autoConnectOnLaunch;
    BootVpnNotifier& bootVpn;
    BootVpnBusyNotifier& bootVpnBusy;
    RuWideDomainsNotifier& ruWideDomains;
    AdBlockModeNotifier& adBlockMode;
    // --- files --------------------------------------------------------------
    RemoteAccessAutoStartNotifier& remoteAccessAutoStart;
    // The file browser's hidden-files flag.
    FlagNotifier& showHiddenFiles;
};

// One entry of the settings page, top to bottom. `key` names the entry
// (the view and the tests find it by that); a tile with state of its own
// carries only its key, its component fills it.
struct SettingsRow {
    enum class Kind { tile, header, toggle, link, routingControls };

    QString key;
    Kind kind = Kind::link;
    QString title;
    QString subtitle;
    bool checked = false;
    bool enabled = true;
    // A wide gap instead of the thin divider before this entry.
    bool gapBefore = false;

    friend bool operator==(const SettingsRow&, const SettingsRow&) = default;
};

struct SettingsView {
    QString title;
    QList<SettingsRow> rows;
    // The paste formats ("jpg"/"png", "txt"/"md").
    QString pasteImageFormat;
    QString pasteTextFormat;

    friend bool operator==(const SettingsView&, const SettingsView&) = default;

    // The row of KEY, or null when the page does not show it.
    const SettingsRow* row(const QString& key) const;
};

// The About dialog's content.
struct AboutInfo {
    struct Link {
        QString label;
        QUrl url;
        friend bool operator==(const Link&, const Link&) = default;
    };
    QString name;
    QString version;
    QString body;
    QString author;
    QString legal;
    QList<Link> links;

    friend bool operator==(const AboutInfo&, const AboutInfo&) = default;
};

// The logic of the settings page without widgets. It keeps no setting of
// its own: every row shows the value of a notifier of the container (or of
// the repository) and is rebuilt whenever one of them publishes; a switch
// hands its new value to that notifier and moves only once it publishes.
// Lives on the event loop; intents that outlive the model stop quietly.
class SettingsModel : public ValueNotifier<SettingsView> {
    Q_OBJECT
public:
    // Asks whether to take the running tunnel over from the account OWNER
    // and does so on a yes: true when it was handed over.
    using Handoff = std::function<QCoro::Task<bool>(QString owner)>;

    SettingsModel(SettingsModelDeps deps, AppLocalizations texts, QObject* parent = nullptr);

    // --- labels -------------------------------------------------------------
    static QString themeLabel(const AppLocalizations& texts, ThemeMode mode);
    // "tray", "float", anything else: both places.
    static QString buttonsPlaceLabel(const AppLocalizations& texts, const QString& place);
    // The fixed Russian name and description of each mode.
    static QString adBlockName(AdBlockMode mode);
    static QString adBlockDescription(AdBlockMode mode);
    // The connected-server row's subtitle: name " · " protocol, or "—".
    QString connectedServerText() const;

    // --- switches -----------------------------------------------------------
    // The switch of row KEY (an unknown key throws AppError). The routing
    // switch re-applies a running tunnel after storing; the hidden-files
    // switch changes the file browser's flag at once and stores it without
    // waiting.
    QCoro::Task<void> setSwitch(QString key, bool on);
    QCoro::Task<void> setPasteImageFormat(QString format);
    QCoro::Task<void> setPasteTextFormat(QString format);

    // --- pickers ------------------------------------------------------------
    // The sheets in their row order, the current value selected.
    SettingsChoices themeChoices() const;
    SettingsChoices buttonsPlaceChoices() const;
    SettingsChoices adBlockChoices() const;
    static const QList<ThemeMode>& themeModes();
    static const QList<AdBlockMode>& adBlockModes();
    // The picked row (none: dismissed); true when something was written.
    // Theme and place are written again when the current one is picked; the
    // ad-block mode only when it differs, and no tunnel is restarted.
    QCoro::Task<bool> pickTheme(std::optional<int> index);
    QCoro::Task<bool> pickButtonsPlace(std::optional<int> index);
    QCoro::Task<bool> pickAdBlock(std::optional<int> index);

    // --- the two VPN switches with a hand-off --------------------------------
    // The boot-time VPN: busy from start to end; a tunnel of another account
    // is handed over first when HANDOFF agrees (declined: nothing shown);
    // turning it on also turns on launch at login; any other failure reads
    // the state again and sends snack(bootVpnFailed).
    QCoro::Task<void> toggleBootVpn(bool on, Handoff handoff);
    // Auto-connect on launch for this account only: snack() names the
    // accounts it was turned off for, then the hand-off is offered while
    // another account's tunnel is up or paused.
    QCoro::Task<void> toggleAutoConnect(bool on, Handoff handoff);
    // Reads the boot-time VPN from the runner (when the page shows).
    QCoro::Task<void> refreshBootVpn();

    // --- About and the site ---------------------------------------------------
    QCoro::Task<AboutInfo> about();
    static QUrl websitePage();
    // Opens URL through the platform when it is a page of the maker's site;
    // false (nothing opened) otherwise.
    bool openSitePage(const QUrl& url);

signals:
    void snack(const QString& text);

private:
    void rebuild();

    SettingsModelDeps _deps;
    AppLocalizations _texts;
};

} // namespace orbvane
