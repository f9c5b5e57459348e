/*
 * Turns the app's preferences, routing, VPN and security states into one list of settings rows,
 * and carries the user's changes back to them. Each watched notifier leads to rebuild(), which
 * composes the whole view anew and publishes it; values kept in the routing repository send no
 * signal, so the setters call rebuild() themselves. Pickers work in pairs: a choices method lists
 * the rows, and a pick method reads the index against the same order. The setters are coroutines
 * that may outlive the model, so they hold a QPointer to it across their waits.
 */
#include "features/settings/settings_model.h"

#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/network/maker_site.h"
#include "core/routing/ad_block_mode_notifier.h"
#include "core/routing/boot_vpn_busy_notifier.h"
#include "core/routing/boot_vpn_notifier.h"
#include "core/routing/kill_switch_notifier.h"
#include "core/routing/ru_wide_domains_notifier.h"
#include "core/storage/keychain.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/util/app_error.h"
#include "core/vpn/flag_notifier.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_controller.h"
#include "core/vpn/vpn_owned_by_other_account.h"
#include "core/vpn/vpn_platform_channel.h"
#include "core/vpn/vpn_status_notifier.h"
#include "features/container/app_container.h"
#include "features/filebrowser/file_manager_state.h"
#include "features/preferences/app_locale_notifier.h"
#include "features/preferences/app_preference_notifiers.h"
#include "features/preferences/app_theme_mode_notifier.h"
#include "features/preferences/auto_connect_on_launch_notifier.h"
#include "features/preferences/launch_minimized_notifier.h"
#include "features/preferences/launch_on_boot_notifier.h"
#include "features/preferences/remote_access_auto_start_notifier.h"
#include "features/preferences/show_notification_notifier.h"
#include "features/security/app_lock_controller.h"
#include "features/security/security_services.h"
#include "features/settings/language_picker.h"
#include "features/tray/buttons_place_notifier.h"
#include "features/tray/quick_button_notifiers.h"

#include <QPointer>

namespace orbvane {
namespace {

using Row = SettingsRow;
using Kind = SettingsRow::Kind;
using Button = QuickButtonNotifier::Kind;

// A row with a key but no texts; whoever shows it finds it by that key. The fifth value is the
// checked mark, as in toggle(), and gapBefore comes last.
Row tile(const QString& key, bool gapBefore = false)
{
    return Row{key, Kind::tile, {}, {}, false, true, gapBefore};
}

Row header(const QString& key, const QString& title, bool gapBefore = false)
{
    return Row{key, Kind::header, title, {}, false, true, gapBefore};
}

// The values after CHECKED keep their defaults; a row that needs another one, such as bootVpn,
// changes it after this call.
Row toggle(const QString& key, const QString& title, const QString& subtitle, bool checked)
{
    return Row{key, Kind::toggle, title, subtitle, checked};
}

Row link(const QString& key, const QString& title, const QString& subtitle = {})
{
    return Row{key, Kind::link, title, subtitle};
}

// A type without an entry is shown under its raw name, since the lookup falls back to the key:
// "vless" gives "VLESS", while "abc" stays "abc".
QString protocolLabel(const Server& server)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("wireGuard"), QStringLiteral("WireGuard")},
        {QStringLiteral("vless"), QStringLiteral("VLESS")},
        {QStringLiteral("shadowsocks"), QStringLiteral("Shadowsocks")},
        {QStringLiteral("trojan"), QStringLiteral("Trojan")},
        {QStringLiteral("vmess"), QStringLiteral("VMess")},
        {QStringLiteral("hysteria2"), QStringLiteral("Hysteria2")},
        {QStringLiteral("tuic"), QStringLiteral("TUIC")},
    };
    const QString kind = serverRuntimeType(server);
    return labels.value(kind, kind);
}

// The switches the rows hand to a floating-button notifier.
const QHash<QString, Button>& buttonSwitches()
{
    // The keys must equal the row keys used in rebuild(), because setSwitch() looks a key up here
    // before it tries its other branches. The constructor also subscribes to each button listed
    // here, so a button left out would neither be stored nor refresh its row.
    static const QHash<QString, Button> switches{
        {QStringLiteral("floatingButton"), Button::floating}, {QStringLiteral("screenshotButton"), Button::screenshot},
        {QStringLiteral("photoButton"), Button::photo},       {QStringLiteral("notesButton"), Button::notes},
        {QStringLiteral("voiceButton"), Button::voice},       {QStringLiteral("textNoteButton"), Button::textNote},
    };
    return switches;
}

// Reads the boot-time VPN again; a failure is kept in the notifier's
// error(), which the row shows.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): the container outlives every page
QCoro::Task<void> refreshBootVpnOf(AppContainer& container)
{
    // Works on the container and not on the model, so it can finish after the page has closed. The
    // failure ends here, which lets toggleBootVpn() await it without a handler of its own.
    try {
        auto reading = container.graph().bootVpn().refresh();
        co_await std::move(reading);
    } catch (const std::exception&) {
        co_return;
    }
}

} // namespace

// The pointer leads into this view's own list, so it is valid only while the view lives and its
// rows stay unchanged. Null is a normal answer: "connectedServer", for one, is present only while
// the VPN is connected.
const SettingsRow* SettingsView::row(const QString& key) const
{
    for (const SettingsRow& entry : rows) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

SettingsModel::SettingsModel(AppContainer& container, AppLocalizations texts, QObject* parent)
    : ValueNotifier<SettingsView>({}, parent), _container(container), _texts(std::move(texts))
{
    // These are the notifiers rebuild() reads, apart from the floating buttons connected below. A
    // new row that reads another notifier needs it here as well, or the row keeps its old value
    // until something else triggers a rebuild.
    const QList<NotifierBase*> watched{
        &container.graph().killSwitch(),
        &container.graph().adBlockMode(),
        &container.preferenceNotifiers().launchOnBoot(),
        &container.preferenceNotifiers().launchMinimized(),
        &container.preferenceNotifiers().autoConnectOnLaunch(),
        &container.graph().bootVpn(),
        &container.graph().bootVpnBusy(),
        &container.preferenceNotifiers().showNotification(),
        &container.preferenceNotifiers().appLocale(),
        &container.preferenceNotifiers().appThemeMode(),
        &container.security().appLock(),
        &container.quickButtons().buttonsPlace(),
        &container.graph().ruWideDomains(),
        &container.preferenceNotifiers().remoteAccessAutoStart(),
        &container.fileManager().showHiddenFiles(),
        &container.graph().vpnStatus(),
        &container.core().serverList(),
    };
    for (NotifierBase* notifier : watched)
        connect(notifier, &NotifierBase::changed, this, &SettingsModel::rebuild);
    // Iterating a QHash yields its values, here the button kinds.
    for (Button kind : buttonSwitches())
        connect(&container.quickButtons().quickButton(kind), &NotifierBase::changed, this, &SettingsModel::rebuild);
    // Fills the first view at once, so state() has rows before a notifier has changed.
    rebuild();
}

QString SettingsModel::themeLabel(const AppLocalizations& texts, ThemeMode mode)
{
    // There is no default label, so compilers that check enum switches can warn about a mode
    // without a text. The system mode leaves the switch and takes the return below.
    switch (mode) {
    case ThemeMode::light:
        return texts.themeLight();
    case ThemeMode::dark:
        return texts.themeDark();
    case ThemeMode::system:
        break;
    }
    return texts.themeSystem();
}

QString SettingsModel::buttonsPlaceLabel(const AppLocalizations& texts, const QString& place)
{
    // A place other than "tray" or "float" reads as both, be it "both" itself or a value not known
    // here.
    if (place == QLatin1String("tray"))
        return texts.buttonsPlaceTray();
    if (place == QLatin1String("float"))
        return texts.buttonsPlaceFloating();
    return texts.buttonsPlaceBoth();
}

QString SettingsModel::adBlockName(AdBlockMode mode)
{
    // Off leaves the switch and shares the last return, which also answers for a value outside the
    // enum.
    switch (mode) {
    case AdBlockMode::adguardDns:
        return QStringLiteral("AdGuard DNS");
    case AdBlockMode::builtinDomains:
        return QStringLiteral("Встроенный список");
    case AdBlockMode::geosite:
        return QStringLiteral("geosite (полный)");
    case AdBlockMode::off:
        break;
    }
    return QStringLiteral("Выключено");
}

QString SettingsModel::adBlockDescription(AdBlockMode mode)
{
    // Must cover the same modes as adBlockName(), as adBlockChoices() puts the two texts side by
    // side in one row.
    switch (mode) {
    case AdBlockMode::adguardDns:
        return QStringLiteral("DNS на 94.140.14.14 — лёгкая блокировка");
    case AdBlockMode::builtinDomains:
        return QStringLiteral("Встроенный список ~200 ad-доменов");
    case AdBlockMode::geosite:
        return QStringLiteral("geosite.dat: десятки тысяч ad-доменов");
    case AdBlockMode::off:
        break;
    }
    return QStringLiteral("Без блокировки рекламы");
}

QString SettingsModel::connectedServerText() const
{
    // The dash stands in for three cases: no active outbound, a server list that throws when read,
    // and an id that is not in the list.
    static const QString none = QStringLiteral("—");
    const std::optional<QString> id = _container.graph().vpnController().activeOutboundId();
    if (!id)
        return none;
    ServerList servers;
    // Called from rebuild(), so an exception let through here would cost the page all its rows and
    // not just this text.
    try {
        servers = _container.core().serverList().state();
    } catch (const std::exception&) {
        return none;
    }
    // A server named "Berlin" of type "vless" gives "Berlin · VLESS".
    for (const Server& server : servers) {
        if (serverId(server) == *id)
            return serverName(server) + QStringLiteral(" · ") + protocolLabel(server);
    }
    return none;
}

// Composes the view from scratch, with the rows in the order they are appended. Nothing is carried
// over from the previous view, so each value comes from its source at this moment.
void SettingsModel::rebuild()
{
    const AppLocalizations& t = _texts;
    AppContainer& c = _container;
    RoutingRepository& repo = c.core().routing();
    auto button = [&c](Button kind) { return c.quickButtons().quickButton(kind).state(); };
    // Empty as long as the boot-time state is not known, which differs from known and off: the
    // first disables the row below, the second leaves it usable.
    const std::optional<BootVpnStatus> boot = c.graph().bootVpn().state();
    const bool bootFailed = c.graph().bootVpn().error() != nullptr;

    SettingsView view;
    view.title = t.settingsTitle();
    // The paste formats travel in the view itself, because the "pasteFormat" row carries just its
    // key.
    view.pasteImageFormat = repo.pasteImageFormat();
    view.pasteTextFormat = repo.pasteTextFormat();
    QList<Row>& rows = view.rows;
    // This row comes and goes with the connection and shifts the ones after it, so a row's
    // position is no stable way to find it; its key is.
    if (c.graph().vpnStatus().state() == VpnState::connected)
        rows.append(Row{QStringLiteral("connectedServer"), Kind::tile, t.connectedServer(), connectedServerText()});
    rows.append(header(QStringLiteral("sectionApp"), t.sectionApp()));
    rows.append(link(QStringLiteral("language"), t.language(),
                     LanguagePicker::label(t, c.preferenceNotifiers().appLocale().state())));
    rows.append(
        link(QStringLiteral("theme"), t.theme(), themeLabel(t, c.preferenceNotifiers().appThemeMode().state())));
    rows.append(link(QStringLiteral("appLock"), t.privLockCaption(),
                     c.security().appLock().hasPin() ? t.privLockOnHintActive() : t.privLockNote()));
    // Said once, here: without a system keychain the secrets sit in a file.
    if (c.core().keychain().keepsItemsInFile())
        rows.append(link(QStringLiteral("secretsInFile"), t.settingsSecretsInFile(), {}));
    rows.append(toggle(QStringLiteral("launchOnBoot"), t.launchOnBoot(), t.launchOnBootDesc(),
                       c.preferenceNotifiers().launchOnBoot().state()));
    rows.append(toggle(QStringLiteral("launchMinimized"), t.launchMinimized(), t.launchMinimizedDesc(),
                       c.preferenceNotifiers().launchMinimized().state()));
    rows.append(toggle(QStringLiteral("trayIcon"), t.trayTitleMacos(), t.trayDescMacos(),
                       c.preferenceNotifiers().showNotification().state()));
    rows.append(toggle(QStringLiteral("floatingButton"), t.floatingButton(), t.floatingButtonDescDesktop(),
                       button(Button::floating)));
    rows.append(link(QStringLiteral("buttonsPlace"), t.buttonsPlace(),
                     buttonsPlaceLabel(t, c.quickButtons().buttonsPlace().state())));
    rows.append(toggle(QStringLiteral("screenshotButton"), t.qsScreenshotButton(), t.qsScreenshotButtonDesc(),
                       button(Button::screenshot)));
    rows.append(toggle(QStringLiteral("photoButton"), t.qsPhotoButton(), t.qsPhotoButtonDesc(), button(Button::photo)));
    rows.append(toggle(QStringLiteral("notesButton"), t.notesButton(), t.notesButtonDesc(), button(Button::notes)));
    rows.append(toggle(QStringLiteral("voiceButton"), t.voiceButton(), t.voiceButtonDesc(), button(Button::voice)));
    rows.append(
        toggle(QStringLiteral("textNoteButton"), t.textNoteButton(), t.textNoteButtonDesc(), button(Button::textNote)));
    rows.append(tile(QStringLiteral("defaultCamera")));
    rows.append(link(QStringLiteral("buttonsHelp"), t.helpTitle(), t.helpButtonsDesc()));
    // Read from the repository, as are betaChannel and pasteAsFile. No notifier reports a change
    // to these three, hence the rebuild at the end of setSwitch().
    rows.append(toggle(QStringLiteral("autoUpdate"), t.autoUpdate(), t.autoUpdateDesc(), repo.isAutoUpdateEnabled()));
    rows.append(toggle(QStringLiteral("betaChannel"), t.betaChannel(), t.betaChannelDesc(), repo.isBetaChannel()));
    rows.append(tile(QStringLiteral("battery")));
    rows.append(tile(QStringLiteral("oemHelper")));
    rows.append(header(QStringLiteral("sectionPaste"), t.sectionPaste(), true));
    rows.append(
        toggle(QStringLiteral("pasteAsFile"), t.pasteAsFile(), t.pasteAsFileDesc(), repo.isPasteAsFileEnabled()));
    rows.append(tile(QStringLiteral("pasteFormat")));
    rows.append(header(QStringLiteral("sectionVpn"), t.sectionVpn(), true));
    rows.append(toggle(QStringLiteral("killSwitch"), QStringLiteral("Kill switch"), t.killSwitchDesc(),
                       c.graph().killSwitch().state()));
    rows.append(toggle(QStringLiteral("autoConnect"), t.autoConnect(), t.autoConnectDesc(),
                       c.preferenceNotifiers().autoConnectOnLaunch().state()));
    // An unknown state shows as unchecked. After a failed read the subtitle gives way to the
    // failure text, while the switch still follows whatever state the notifier holds.
    Row bootRow = toggle(QStringLiteral("bootVpn"), t.bootVpn(), bootFailed ? t.bootVpnFailed() : t.bootVpnDesc(),
                         boot && boot->enabled);
    // Usable only when the state is known and no change is under way. With a known state but busy
    // set by toggleBootVpn(), the row is disabled until that call clears the flag.
    bootRow.enabled = !c.graph().bootVpnBusy().state() && boot.has_value();
    rows.append(bootRow);
    rows.append(link(QStringLiteral("routes"), t.routes(), t.routesDesc()));
    rows.append(link(QStringLiteral("split"), t.split(), t.splitDesc()));
    rows.append(Row{QStringLiteral("routingControls"), Kind::routingControls});
    rows.append(toggle(QStringLiteral("ruWideDomains"), t.ruWideDomains(), t.ruWideDomainsDesc(),
                       c.graph().ruWideDomains().state()));
    rows.append(link(QStringLiteral("adBlock"), t.adBlock(), adBlockName(c.graph().adBlockMode().state())));
    rows.append(link(QStringLiteral("servers"), t.servers(), t.serversDesc()));
    rows.append(tile(QStringLiteral("repair")));
    rows.append(header(QStringLiteral("sectionFiles"), t.sectionFiles(), true));
    rows.append(toggle(QStringLiteral("remoteAccessAutoStart"), t.remoteAccessAutoStart(),
                       t.remoteAccessAutoStartDesc(), c.preferenceNotifiers().remoteAccessAutoStart().state()));
    rows.append(toggle(QStringLiteral("showHidden"), t.fbShowHidden(), t.fbShowHiddenDesc(),
                       c.fileManager().showHiddenFiles().state()));
    rows.append(link(QStringLiteral("ignoreRules"), t.fsIgnoreRules(), t.fsIgnoreRulesDesc()));
    rows.append(link(QStringLiteral("resetSync"), t.fsResetSync(), t.fsResetSyncDesc()));
    rows.append(tile(QStringLiteral("update"), true));
    rows.append(link(QStringLiteral("logs"), t.logs(), t.logsDesc()));
    rows.append(link(QStringLiteral("website"), t.settingsWebsite(), MakerSite::host()));
    rows.append(link(QStringLiteral("about"), t.about()));
    publish(std::move(view));
}

// Stores the switch named KEY, waits for the write and then rebuilds. The "bootVpn" and
// "autoConnect" rows are not handled here and would end in the AppError below: they may need a
// hand-off between accounts and have toggleBootVpn() and toggleAutoConnect(). KEY is taken by
// value so that the coroutine owns it across its waits.
QCoro::Task<void> SettingsModel::setSwitch(QString key, bool on)
{
    QPointer<SettingsModel> self(this);
    // Bound to the container itself, so the steps after a wait do not reach it through a model
    // that may be gone.
    AppContainer& c = _container;
    RoutingRepository& repo = c.core().routing();
    // The floating buttons share one path; the branches after this one each name a single key.
    if (const auto button = buttonSwitches().find(key); button != buttonSwitches().end()) {
        auto storing = c.quickButtons().quickButton(*button).set(on);
        co_await std::move(storing);
    } else if (key == QLatin1String("launchOnBoot")) {
        auto storing = c.preferenceNotifiers().launchOnBoot().set(on);
        co_await std::move(storing);
    } else if (key == QLatin1String("launchMinimized")) {
        auto storing = c.preferenceNotifiers().launchMinimized().set(on);
        co_await std::move(storing);
    } else if (key == QLatin1String("trayIcon")) {
        auto storing = c.preferenceNotifiers().showNotification().set(on);
        co_await std::move(storing);
    } else if (key == QLatin1String("killSwitch")) {
        auto storing = c.graph().killSwitch().set(on);
        co_await std::move(storing);
    } else if (key == QLatin1String("ruWideDomains")) {
        // Stored first, then reapplied: in the other order a running VPN would be set up again
        // while the old value was still in place. If storing throws, nothing is reapplied.
        auto storing = c.graph().ruWideDomains().set(on);
        co_await std::move(storing);
        auto reapplying = c.graph().vpnController().reapplyIfActive();
        co_await std::move(reapplying);
    } else if (key == QLatin1String("remoteAccessAutoStart")) {
        auto storing = c.preferenceNotifiers().remoteAccessAutoStart().set(on);
        co_await std::move(storing);
    } else if (key == QLatin1String("showHidden")) {
        // The file browser follows at once; the write runs on its own.
        c.fileManager().showHiddenFiles().set(on);
        ErrorReporter::runDetached(c.core().preferences().setValue(prefkeys::kShowHiddenFiles, on));
    } else if (key == QLatin1String("autoUpdate")) {
        // The repository keeps the choice and the runner is told afterwards, so a failed write
        // leaves the runner uninformed.
        auto storing = repo.setAutoUpdateEnabled(on);
        co_await std::move(storing);
        auto telling = c.graph().vpnChannel().scheduleAutoUpdate(on);
        co_await std::move(telling);
    } else if (key == QLatin1String("betaChannel")) {
        // Same order as for autoUpdate: first the stored value, then the runner.
        auto storing = repo.setBetaChannel(on);
        co_await std::move(storing);
        auto telling = c.graph().vpnChannel().setBetaChannel(on);
        co_await std::move(telling);
    } else if (key == QLatin1String("pasteAsFile")) {
        auto storing = repo.setPasteAsFileEnabled(on);
        co_await std::move(storing);
    } else {
        // Thrown inside the coroutine, so it reaches the caller when the task is awaited, and the
        // rebuild below is skipped.
        throw AppError(QStringLiteral("no switch named ") + key);
    }
    // The repository publishes nothing: its rows are read again.
    if (self)
        self->rebuild();
}

QCoro::Task<void> SettingsModel::setPasteImageFormat(QString format)
{
    // An empty format counts as no choice: nothing is written and the view stays as it is.
    if (format.isEmpty())
        co_return;
    QPointer<SettingsModel> self(this);
    auto storing = _container.core().routing().setPasteImageFormat(format);
    // The rebuild has to wait for the write, since it reads the format back from the repository.
    co_await std::move(storing);
    if (self)
        self->rebuild();
}

QCoro::Task<void> SettingsModel::setPasteTextFormat(QString format)
{
    // Same rule as for the image format; the two are stored apart, and setting one leaves the
    // other alone.
    if (format.isEmpty())
        co_return;
    QPointer<SettingsModel> self(this);
    auto storing = _container.core().routing().setPasteTextFormat(format);
    co_await std::move(storing);
    if (self)
        self->rebuild();
}

const QList<ThemeMode>& SettingsModel::themeModes()
{
    // The order is a contract: themeChoices() lists the modes this way and pickTheme() reads the
    // index against it, so 1 means light.
    static const QList<ThemeMode> modes{ThemeMode::system, ThemeMode::light, ThemeMode::dark};
    return modes;
}

const QList<AdBlockMode>& SettingsModel::adBlockModes()
{
    // Shared by adBlockChoices() and pickAdBlock(), so both move together when the order changes.
    // Index 2 is builtinDomains.
    static const QList<AdBlockMode> modes{AdBlockMode::off, AdBlockMode::adguardDns, AdBlockMode::builtinDomains,
                                          AdBlockMode::geosite};
    return modes;
}

SettingsChoices SettingsModel::themeChoices() const
{
    SettingsChoices choices;
    // Read once before the loop, so all rows are compared with the same mode.
    const ThemeMode current = _container.preferenceNotifiers().appThemeMode().state();
    for (ThemeMode mode : themeModes())
        choices.rows.append({themeLabel(_texts, mode), {}, mode == current});
    return choices;
}

SettingsChoices SettingsModel::buttonsPlaceChoices() const
{
    SettingsChoices choices;
    const QString current = _container.quickButtons().buttonsPlace().state();
    // Must keep the order of the list in pickButtonsPlace(), which is written out separately: the
    // index of the tapped row is looked up there.
    for (const char* place : {"float", "tray", "both"}) {
        const QString name = QString::fromLatin1(place);
        // The mark needs an exact match. A stored value outside these three marks no row, although
        // buttonsPlaceLabel() would name it as both.
        choices.rows.append({buttonsPlaceLabel(_texts, name), {}, name == current});
    }
    choices.hint = _texts.buttonsPlaceHint();
    return choices;
}

SettingsChoices SettingsModel::adBlockChoices() const
{
    SettingsChoices choices;
    choices.heading = _texts.adBlock();
    choices.explanation = _texts.adBlockSheetDesc();
    // Exactly one row matches as long as the current mode is among adBlockModes(), since each mode
    // is listed there once.
    const AdBlockMode current = _container.graph().adBlockMode().state();
    for (AdBlockMode mode : adBlockModes())
        choices.rows.append({adBlockName(mode), adBlockDescription(mode), mode == current});
    return choices;
}

QCoro::Task<bool> SettingsModel::pickTheme(std::optional<int> index)
{
    // No index means the sheet was dismissed. That and an index outside the list give false with
    // nothing written; true means the choice was stored, even if it was already the current one.
    if (!index || *index < 0 || *index >= themeModes().size())
        co_return false;
    auto storing = _container.preferenceNotifiers().appThemeMode().set(themeModes()[*index]);
    co_await std::move(storing);
    co_return true;
}

QCoro::Task<bool> SettingsModel::pickButtonsPlace(std::optional<int> index)
{
    // The positions repeat those of buttonsPlaceChoices(): 0 is "float", 1 "tray" and 2 "both".
    // The notifier gets these names, not the translated labels.
    static const QStringList places{QStringLiteral("float"), QStringLiteral("tray"), QStringLiteral("both")};
    if (!index || *index < 0 || *index >= places.size())
        co_return false;
    auto storing = _container.quickButtons().buttonsPlace().set(places[*index]);
    co_await std::move(storing);
    co_return true;
}

QCoro::Task<bool> SettingsModel::pickAdBlock(std::optional<int> index)
{
    // Picking the current mode again counts as no change, unlike in pickTheme(): with off active,
    // index 0 returns false and writes nothing. The range checks come first in the condition, so
    // the list is not indexed out of bounds.
    const AdBlockMode current = _container.graph().adBlockMode().state();
    if (!index || *index < 0 || *index >= adBlockModes().size() || adBlockModes()[*index] == current)
        co_return false;
    auto storing = _container.graph().adBlockMode().set(adBlockModes()[*index]);
    co_await std::move(storing);
    co_return true;
}

QCoro::Task<void> SettingsModel::refreshBootVpn()
{
    // Hands the task on without being a coroutine itself, so the running read depends on the
    // container and not on this model.
    return refreshBootVpnOf(_container);
}

// Turns the boot-time VPN on or off and deals with a VPN held by another account. In the full path
// for ON, the first attempt names an owner, HANDOFF agrees, the second attempt succeeds and launch
// on boot is switched on as well. A refused hand-off changes nothing and is no failure, so no
// message appears.
QCoro::Task<void> SettingsModel::toggleBootVpn(bool on, Handoff handoff)
{
    QPointer<SettingsModel> self(this);
    AppContainer& c = _container;
    const AppLocalizations texts = _texts;
    // Disables the row through the watched notifier. The flag lives in the graph and not in the
    // model, so a page opened meanwhile sees it too.
    c.graph().bootVpnBusy().set(true);
    bool failed = false;
    try {
        std::optional<QString> owner;
        // C++ forbids co_await inside a catch block, so the handler just notes the owner and the
        // question is asked after it.
        try {
            auto setting = c.graph().vpnController().setBootVpnEnabled(on);
            co_await std::move(setting);
        } catch (const VpnOwnedByOtherAccount& owned) {
            owner = owned.ownerSlot();
        }
        bool stored = !owner;
        // The question needs a page to belong to, so it is skipped when the model is gone or no
        // HANDOFF was given. STORED then stays false.
        if (owner && self && handoff) {
            auto asking = handoff(*owner);
            if (co_await std::move(asking)) {
                auto again = c.graph().vpnController().setBootVpnEnabled(on);
                co_await std::move(again);
                stored = true;
            }
        }
        // Starting the VPN at boot goes together with launching the app at login. Switching it off
        // leaves launchOnBoot as it was, as the user may want that on its own.
        if (stored && on) {
            auto login = c.preferenceNotifiers().launchOnBoot().set(true);
            co_await std::move(login);
        }
    } catch (const std::exception&) {
        failed = true;
    }
    // Handled after the try block because the re-read has to be awaited, which a catch block does
    // not allow.
    if (failed) {
        // The runner's state is read again; the row shows what it says.
        auto reading = refreshBootVpnOf(c);
        co_await std::move(reading);
        if (self)
            emit self->snack(texts.bootVpnFailed());
    }
    // Cleared last, after a possible re-read, so the row does not become usable while its state is
    // still being fetched. It runs even when the model is gone; otherwise the flag would stay set
    // for the next page.
    c.graph().bootVpnBusy().set(false);
}

// Stores the flag first and then offers a hand-off if another account holds a running VPN. The
// outcome of that offer does not change the flag.
QCoro::Task<void> SettingsModel::toggleAutoConnect(bool on, Handoff handoff)
{
    QPointer<SettingsModel> self(this);
    AppContainer& c = _container;
    // Switching off needs neither a warning nor a hand-off. Nothing of the model is used after
    // this wait, so SELF is not checked.
    if (!on) {
        auto clearing = c.preferenceNotifiers().autoConnectOnLaunch().set();
        co_await std::move(clearing);
        co_return;
    }
    // The answer lists the others affected by making this account the exclusive one; a non-empty
    // list is joined with commas into the warning.
    auto enabling = c.preferenceNotifiers().autoConnectOnLaunch().enableExclusive();
    const QStringList others = co_await std::move(enabling);
    // What follows emits a signal and reads _texts, both of which need the model alive.
    if (!self)
        co_return;
    if (!others.isEmpty())
        emit snack(_texts.autoConnectExclusiveWarn(others.join(QStringLiteral(", "))));
    const QString clientId = c.core().routing().getOrCreateClientId();
    const std::optional<QString> owner = c.core().routing().getVpnOwnerSlot();
    const std::optional<VpnState> state = c.graph().vpnStatus().state();
    // A paused VPN counts as running, because it still belongs to its owner. An unknown state
    // equals none of the three and so counts as not running.
    const bool running = state == VpnState::connected || state == VpnState::connecting || state == VpnState::paused;
    // Asks only when a different account owns the running VPN. With client id "a" and owner "b"
    // while connecting it asks; with owner "a", an empty owner or a stopped VPN it does not.
    if (!running || !owner || owner->isEmpty() || *owner == clientId || !handoff)
        co_return;
    try {
        auto asking = handoff(*owner);
        // The answer is dropped, so a refusal ends the same way as a consent here.
        co_await std::move(asking);
    } catch (const std::exception&) {
        // The flag stays on; the hand-off was only an offer.
    }
}

// Asks the runner for the version and puts it together with the translated texts and the links to
// the site's pages.
QCoro::Task<AboutInfo> SettingsModel::about()
{
    auto asking = _container.graph().vpnChannel().appVersion();
    const AppVersionInfo version = co_await std::move(asking);
    const AppLocalizations& t = _texts;
    AboutInfo info;
    info.name = QStringLiteral("Halvora Connect VPN");
    // An empty version name is shown as a dash, so the line is not left blank.
    info.version = version.name.isEmpty() ? QStringLiteral("—") : version.name;
    info.body = t.aboutBody();
    info.author = t.aboutAuthor();
    info.legal = QStringLiteral("© Halvora");
    // Each entry pairs a translated label with a page built by MakerSite, so the host is not
    // repeated here.
    info.links = {
        {t.aboutPrivacy(), MakerSite::page(QStringLiteral("/app-privacy-policy"))},
        {t.aboutDataCollection(), MakerSite::page(QStringLiteral("/app-data-collection"))},
        {t.aboutLicenses(), MakerSite::page(QStringLiteral("/licenses.txt"))},
        {t.aboutTerms(), MakerSite::page(QStringLiteral("/app-terms-of-service"))},
        {t.aboutOferta(), MakerSite::page(QStringLiteral("/app-oferta"))},
    };
    co_return info;
}

QUrl SettingsModel::websitePage()
{
    return MakerSite::page();
}

bool SettingsModel::openSitePage(const QUrl& url)
{
    // The gate for links coming from the page: a URL that MakerSite does not recognise as its own
    // is not opened, and false tells the caller so.
    if (!MakerSite::isSitePage(url))
        return false;
    _container.platform().openUrl(url);
    // True means the URL was handed to the platform; whether a browser opened it is not known
    // here.
    return true;
}

} // namespace orbvane
