/*
 * Draws the settings page from the rows of SettingsModel and turns clicks into model calls, pushed
 * routes, sheets and dialogs. The constructor builds one holder per row key and keeps it in
 * _holders and _entries; after that, showState only hides, shows and refreshes these widgets when
 * the model publishes. A flipped switch travels through toggled to the model and comes back
 * through showState, while a tapped link is looked up in the static table of entryRow. A second
 * table, openRows, starts actions by name. Waiting is done in detached coroutines, so pickTheme
 * and its siblings check that the screen still exists before they go on.
 */
#include "features/settings/settings_screen.h"

#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/storage/routing_repository.h"
#include "core/vpn/vpn_controller.h"
#include "features/account/account_menu_button.h"
#include "features/container/app_container.h"
#include "features/filebrowser/file_manager_state.h"
#include "features/fileserver/account_sync_actions.h"
#include "features/home/vpn_handoff.h"
#include "features/preferences/app_preference_notifiers.h"
#include "features/routing/routing_quick_controls.h"
#include "features/screens/route_page.h"
#include "features/screens/screen_context.h"
#include "features/security/security_services.h"
#include "features/settings/about_dialog.h"
#include "features/settings/language_picker.h"
#include "features/settings/settings_choice_sheet.h"
#include "features/settings/update_tile.h"
#include "features/tray/quick_button_notifiers.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_divider.h"
#include "features/widgets/app_drop_down.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/how_it_works_dialog.h"
#include "features/widgets/kit_texts.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/scroll_page.h"
#include "features/widgets/section_header.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/switch_tile.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orbvane {
namespace {

using Row = SettingsRow;
using Icon = AppIcons::Name;

// The page itself takes half of this at the top (8), all of it at the bottom (16) and nothing at
// the sides, so an entry that needs a side margin has to add its own.
constexpr int kPagePadding = 16;
constexpr int kWideGap = 24;

} // namespace

// Collects references only, so the container has to outlive the model built from them. The
// initializers must keep the order in which SettingsModelDeps declares its members, and a
// reference left out does not compile: a new dependency is added in both places.
SettingsModelDeps settingsModelDeps(AppContainer& container)
{
    using Button = QuickButtonNotifier::Kind;
    return {.routing = container.core().routing(),
            .preferences = container.core().preferences(),
            .keychain = container.core().keychain(),
            .platform = container.platform(),
            .appLocale = container.preferenceNotifiers().appLocale(),
            .appThemeMode = container.preferenceNotifiers().appThemeMode(),
            .appLock = container.security().appLock(),
            .launchOnBoot = container.preferenceNotifiers().launchOnBoot(),
            .launchMinimized = container.preferenceNotifiers().launchMinimized(),
            .showNotification = container.preferenceNotifiers().showNotification(),
            .floatingButton = container.quickButtons().quickButton(Button::floating),
            .screenshotButton = container.quickButtons().quickButton(Button::screenshot),
            .photoButton = container.quickButtons().quickButton(Button::photo),
            .notesButton = container.quickButtons().quickButton(Button::notes),
            .voiceButton = container.quickButtons().quickButton(Button::voice),
            .textNoteButton = container.quickButtons().quickButton(Button::textNote),
            .buttonsPlace = container.quickButtons().buttonsPlace(),
            .vpn = container.graph().vpnController(),
            .vpnStatus = container.graph().vpnStatus(),
            .vpnChannel = container.graph().vpnChannel(),
            .servers = container.core().serverList(),
            .killSwitch = container.graph().killSwitch(),
            .autoConnectOnLaunch = container.preferenceNotifiers().autoConnectOnLaunch(),
            .bootVpn = container.graph().bootVpn(),
            .bootVpnBusy = container.graph().bootVpnBusy(),
            .ruWideDomains = container.graph().ruWideDomains(),
            .adBlockMode = container.graph().adBlockMode(),
            .remoteAccessAutoStart = container.preferenceNotifiers().remoteAccessAutoStart(),
            .showHiddenFiles = container.fileManager().showHiddenFiles()};
}

// One row per entry the page draws from the model's rows: its key, its
// icon, and what a tap does (pushes ROUTE, the page staying under it, or
// runs TAP). Keys without a row show the gear and do nothing on a tap.
struct SettingsScreen::EntryRow {
    // Has to match the SettingsRow key letter for letter. QLatin1String does not copy its text,
    // which is fine for the literals used in the table.
    QLatin1String key;
    Icon icon;
    QLatin1String route{};
    // A plain function pointer takes only lambdas without captures, so the one static table can
    // serve every screen; the screen comes in as the argument. When a row has a route as well,
    // tapped uses the route and ignores this.
    void (*tap)(SettingsScreen& screen) = nullptr;
};

// One row per name --open takes.
struct SettingsScreen::OpenRow {
    QLatin1String name;
    void (*open)(SettingsScreen& screen);
};

// The returned pointer leads into a static table and stays valid; it is null for a key without a
// row, such as "connectedServer", so callers must check it.
const SettingsScreen::EntryRow* SettingsScreen::entryRow(const QString& key)
{
    using S = SettingsScreen;
    // The order here has no effect on the page, which follows the model's rows. Switch rows give
    // only a key and an icon, because their clicks go through toggled and not through tapped.
    static const EntryRow rows[] = {
        {QLatin1String("language"),
         Icon::Language,
         {},
         [](S& s) { ErrorReporter::runDetached(LanguagePicker::show(s.context(), &s)); }},
        {QLatin1String("theme"), Icon::DarkMode, {}, [](S& s) { ErrorReporter::runDetached(s.pickTheme()); }},
        {QLatin1String("appLock"), Icon::Lock, QLatin1String("/app-lock")},
        {QLatin1String("secretsInFile"), Icon::Key},
        {QLatin1String("launchOnBoot"), Icon::RocketLaunch},
        {QLatin1String("launchMinimized"), Icon::Power},
        {QLatin1String("trayIcon"), Icon::Notifications},
        {QLatin1String("floatingButton"), Icon::BubbleChart},
        {QLatin1String("buttonsPlace"), Icon::Apps, {}, [](S& s) { ErrorReporter::runDetached(s.pickButtonsPlace()); }},
        {QLatin1String("screenshotButton"), Icon::Screenshot},
        {QLatin1String("photoButton"), Icon::Camera},
        {QLatin1String("notesButton"), Icon::Paste},
        {QLatin1String("voiceButton"), Icon::Microphone},
        {QLatin1String("textNoteButton"), Icon::TextNote},
        {QLatin1String("buttonsHelp"),
         Icon::Info,
         {},
         [](S& s) { ErrorReporter::runDetached(showHowItWorks(&s, s.context().texts)); }},
        {QLatin1String("autoUpdate"), Icon::SystemUpdate},
        {QLatin1String("betaChannel"), Icon::Bolt},
        {QLatin1String("pasteAsFile"), Icon::Paste},
        {QLatin1String("killSwitch"), Icon::Block},
        {QLatin1String("autoConnect"), Icon::FlashOn},
        {QLatin1String("bootVpn"), Icon::VpnLock},
        {QLatin1String("routes"), Icon::TurnRight, QLatin1String("/routing")},
        {QLatin1String("split"), Icon::SplitArrow, QLatin1String("/split-tunneling")},
        {QLatin1String("ruWideDomains"), Icon::Globe},
        {QLatin1String("adBlock"), Icon::Shield, {}, [](S& s) { ErrorReporter::runDetached(s.pickAdBlock()); }},
        {QLatin1String("servers"), Icon::ServerRack, QLatin1String("/servers")},
        {QLatin1String("remoteAccessAutoStart"), Icon::Cloud},
        {QLatin1String("showHidden"), Icon::Visible},
        {QLatin1String("ignoreRules"), Icon::RuleFolder, QLatin1String("/ignore-rules")},
        {QLatin1String("resetSync"),
         Icon::Restart,
         {},
         [](S& s) {
             const ScreenContext& ctx = s.context();
             ErrorReporter::runDetached(confirmResetSync(&s, ctx.container, ctx.texts, &ctx.snackBars));
         }},
        {QLatin1String("logs"), Icon::Document, QLatin1String("/logs")},
        {QLatin1String("website"),
         Icon::TravelExplore,
         {},
         [](S& s) { s._model.openSitePage(SettingsModel::websitePage()); }},
        {QLatin1String("about"), Icon::Info, {}, [](S& s) { ErrorReporter::runDetached(s.showAbout()); }},
    };
    // The first match wins, so a second row with the same key would never be reached.
    for (const EntryRow& row : rows) {
        if (key == row.key)
            return &row;
    }
    return nullptr;
}

// These names are separate from the row keys: "buttons-place" here is "buttonsPlace" in entryRow,
// and "camera" has no row there at all. Renaming a key therefore leaves the names accepted by open
// unchanged.
const QList<SettingsScreen::OpenRow>& SettingsScreen::openRows()
{
    using S = SettingsScreen;
    static const QList<OpenRow> rows{
        {QLatin1String("theme"), [](S& s) { ErrorReporter::runDetached(s.pickTheme()); }},
        {QLatin1String("buttons-place"), [](S& s) { ErrorReporter::runDetached(s.pickButtonsPlace()); }},
        {QLatin1String("ad-block"), [](S& s) { ErrorReporter::runDetached(s.pickAdBlock()); }},
        {QLatin1String("language"), [](S& s) { ErrorReporter::runDetached(LanguagePicker::show(s.context(), &s)); }},
        {QLatin1String("camera"), [](S& s) { ErrorReporter::runDetached(s.pickCamera()); }},
        {QLatin1String("about"), [](S& s) { ErrorReporter::runDetached(s.showAbout()); }},
    };
    return rows;
}

// The repair callback binds its reference to the VPN controller itself, not to the context
// parameter, so it stays usable after the constructor returns for as long as the controller lives.
SettingsScreen::SettingsScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent)
    : Screen(context, parent), _model(settingsModelDeps(context.container), context.texts),
      _camera(context.container.core().routing(), &CameraTileModel::systemCameras, context.texts),
      _battery(context.container.graph().vpnChannel(), context.container.timers(), context.texts),
      _oem(context.container.graph().vpnChannel()),
      _repair([&controller = context.container.graph().vpnController()] { return controller.repairConnection(); },
              context.texts)
{
    Q_UNUSED(match);
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(_model.state().title);
    // Every tile is as tall as at its narrowest by its minimum: the page is
    // sized by its height for the width.
    auto* page = new ScrollPage(
        _model.state().title,
        {.maxWidth = maxColumnWidth, .padding = QMargins(0, kPagePadding / 2, 0, kPagePadding), .heightForWidth = true},
        this);
    page->bar()->addAction(new AccountMenuButton(context, page->bar()));
    _column = page->column();

    // The connected-server row comes and goes with the tunnel: its place
    // is kept at the top.
    addRow(Row{QStringLiteral("connectedServer"), Row::Kind::tile, context.texts.connectedServer()});
    // Rows are built only here. The check keeps connectedServer from getting a second holder when
    // the first state already lists it. A key that first turns up in a later state has no holder,
    // and showState passes over it.
    for (const Row& row : _model.state().rows) {
        if (!_holders.contains(row.key))
            addRow(row);
    }
    _column->addStretch(1);

    connect(&_model, &NotifierBase::changed, this, &SettingsScreen::showState);
    connect(&_model, &SettingsModel::snack, this, &SettingsScreen::showSnack);
    // The four tile models have different types but share NotifierBase, so one loop connects them
    // all; a change in one refreshes the tiles through showTiles.
    for (NotifierBase* tile : std::initializer_list<NotifierBase*>{&_camera, &_battery, &_oem, &_repair})
        connect(tile, &NotifierBase::changed, this, &SettingsScreen::showTiles);
    // The cast gives null when the application object is not a QGuiApplication, and the page then
    // does without this signal.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                _battery.appBecameActive();
        });
    }
    // addRow sets neither the checked nor the enabled state and leaves every separator visible, so
    // the page is not correct until this first pass has run.
    showState();
    showTiles();
    // A constructor cannot co_await, so these reads run detached, and the page is first drawn from
    // the values already held. The signals are connected above, before the reads start, so that no
    // change is missed.
    ErrorReporter::runDetached(_model.refreshBootVpn());
    ErrorReporter::runDetached(_battery.loadOem());
    ErrorReporter::runDetached(_battery.refresh());
    ErrorReporter::runDetached(_oem.load());
}

Screen* SettingsScreen::create(const ScreenContext& context, const RouteMatch& match)
{
    return new SettingsScreen(context, match);
}

// Builds one holder with a separator above the entry and files both under the row's key. For
// "theme" the object names are "themeHolder" and "theme". The key must be new, since inserting it
// again would replace the earlier widgets in both maps while they stay in the column.
void SettingsScreen::addRow(const Row& row)
{
    auto* holder = new QWidget(_column->parentWidget());
    holder->setObjectName(row.key + QStringLiteral("Holder"));
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Before the entry: a wide gap or a thin divider (none before the
    // first entry shown).
    auto* separator = new QWidget(holder);
    // showState finds the separator by this name among the holder's direct children, so the name
    // and the parent have to stay as they are.
    separator->setObjectName(QStringLiteral("separator"));
    auto* separatorLayout = new QVBoxLayout(separator);
    // With gapBefore the separator is 24 pixels of empty space and no line; without it the margin
    // is 0 and the divider is added. Hiding the separator removes either form.
    separatorLayout->setContentsMargins(0, row.gapBefore ? kWideGap : 0, 0, 0);
    if (!row.gapBefore)
        separatorLayout->addWidget(new AppDivider(Qt::Horizontal, separator));
    layout->addWidget(separator);
    QWidget* entry = makeEntry(row);
    entry->setObjectName(row.key);
    layout->addWidget(entry);
    _column->addWidget(holder);
    _holders.insert(row.key, holder);
    _entries.insert(row.key, entry);
}

// Picks the widget by the row's kind; Kind::tile leaves the switch and is built by makeTile from
// the key alone. The kind is read only at this point, so a later state cannot turn a link into a
// toggle.
QWidget* SettingsScreen::makeEntry(const Row& row)
{
    QWidget* parent = _column->parentWidget();
    switch (row.kind) {
    case Row::Kind::header:
        return new SectionHeader(row.title, parent);
    case Row::Kind::toggle: {
        auto* tile = new SwitchTile(row.title, row.subtitle, parent);
        tile->setLeadingIcon(AppIcons::icon(iconOf(row.key)));
        // The key is captured by value because ROW is only a reference and may be gone by the time
        // the user flips the switch.
        connect(tile, &SwitchTile::toggled, this, [this, key = row.key](bool on) { toggled(key, on); });
        return tile;
    }
    case Row::Kind::link: {
        auto* tile = new ListTile(row.title, row.subtitle, parent);
        tile->setLeadingIcon(AppIcons::icon(iconOf(row.key)));
        if (row.key == QLatin1String("resetSync"))
            tile->setLeadingRole(&ColorScheme::error);
        // The trailing icon tells where a tap leads: "logs" has the route "/logs" and gets the
        // chevron, "theme" only runs a function and gets none, and "website" gets the external
        // mark although its route is empty.
        const EntryRow* entry = entryRow(row.key);
        if (row.key == QLatin1String("website"))
            tile->setTrailingIcon(AppIcons::icon(Icon::OpenExternal));
        else if (entry && !entry->route.isEmpty())
            tile->setTrailingIcon(AppIcons::icon(Icon::ChevronRight));
        connect(tile, &ListTile::clicked, this, [this, key = row.key] { tapped(key); });
        return tile;
    }
    case Row::Kind::routingControls: {
        auto* holder = new QWidget(parent);
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(kPagePadding, 8, kPagePadding, 8);
        layout->addWidget(new RoutingQuickControls(context(), holder), 1);
        return holder;
    }
    case Row::Kind::tile:
        break;
    }
    return makeTile(row.key);
}

// Null for an unknown key as well as for an entry that is not a switch.
SwitchTile* SettingsScreen::switchTile(const QString& key) const
{
    return qobject_cast<SwitchTile*>(_entries.value(key));
}

void SettingsScreen::showState()
{
    const SettingsView& view = _model.state();
    _firstHolder = nullptr;
    // Holders missing from the state are hidden, not deleted, so an entry that returns appears at
    // its old place in the column.
    for (auto it = _holders.cbegin(); it != _holders.cend(); ++it) {
        if (!view.row(it.key()))
            it.value()->hide();
    }
    for (const Row& row : view.rows) {
        QWidget* holder = _holders.value(row.key);
        QWidget* entry = _entries.value(row.key);
        if (!holder)
            continue;
        // The oemHelper holder is not made visible from here even when its row is in the state;
        // otherwise each publish would undo its being hidden elsewhere.
        if (row.key != QLatin1String("oemHelper"))
            holder->setVisible(true);
        if (auto* toggle = qobject_cast<SwitchTile*>(entry)) {
            toggle->setTitle(row.title);
            toggle->setSubtitle(row.subtitle);
            toggle->setChecked(row.checked);
            toggle->setEnabled(row.enabled);
        } else if (auto* tile = qobject_cast<ListTile*>(entry); tile && row.kind != Row::Kind::tile) {
            // Link rows take their texts from the model. Entries of Kind::tile are left out
            // because their own component fills them, apart from connectedServer below.
            tile->setTitle(row.title);
            tile->setSubtitle(row.subtitle);
        } else if (row.key == QLatin1String("connectedServer")) {
            // makeTile has to build this entry as a ListTile, as the result of the cast is used
            // directly.
            qobject_cast<ListTile*>(entry)->setSubtitle(row.subtitle);
        }
    }
    // No line above the first entry shown.
    bool first = true;
    // Walks the layout and not _holders, because only the layout has the order on the page. The
    // closing stretch has no widget and is skipped. isHidden is used since isVisible would be
    // false for every holder until the screen itself is shown. When connectedServer is hidden, the
    // next shown holder loses its separator, and gets it back once the tunnel row returns.
    for (int i = 0; i < _column->count(); ++i) {
        QWidget* holder = _column->itemAt(i)->widget();
        if (!holder || holder->isHidden())
            continue;
        holder->findChild<QWidget*>(QStringLiteral("separator"), Qt::FindDirectChildrenOnly)->setVisible(!first);
        first = false;
    }
    // One check covers both drop-downs, so they have to be created together.
    if (_imageFormat) {
        _imageFormat->setCurrentIndex(_imageFormat->findData(view.pasteImageFormat));
        _textFormat->setCurrentIndex(_textFormat->findData(view.pasteTextFormat));
    }
}

// Puts the switch back to the model's value first, then asks the model for the change. If storing
// fails or a hand-off is declined, the switch already shows the value still in force.
void SettingsScreen::toggled(const QString& key, bool on)
{
    // The switch moves only once its notifier publishes the stored value.
    showState();
    const ScreenContext& ctx = context();
    // Only the two VPN switches below receive this; the model decides whether to call it and
    // supplies the owner's name.
    SettingsModel::Handoff handoff = [&ctx](QString owner) { return confirmAndHandoffVpn(ctx, std::move(owner)); };
    if (key == QLatin1String("bootVpn"))
        return ErrorReporter::runDetached(_model.toggleBootVpn(on, handoff));
    if (key == QLatin1String("autoConnect"))
        return ErrorReporter::runDetached(_model.toggleAutoConnect(on, handoff));
    // setSwitch throws on a key it does not know, so a new toggle row needs a case in the model
    // too.
    ErrorReporter::runDetached(_model.setSwitch(key, on));
}

// A route goes before a tap function: "servers" pushes "/servers", "adBlock" opens its sheet, and
// a key without a row does nothing.
void SettingsScreen::tapped(const QString& key)
{
    const EntryRow* row = entryRow(key);
    if (!row)
        return;
    if (!row->route.isEmpty())
        ErrorReporter::runDetached(pushRoute(context(), row->route));
    else if (row->tap)
        row->tap(*this);
}

AppIcons::Name SettingsScreen::iconOf(const QString& key)
{
    const EntryRow* row = entryRow(key);
    return row ? row->icon : Icon::Gear;
}

// A dismissed sheet gives an empty index, which is passed on as it is; the model then writes
// nothing. The returned bool is dropped because the page redraws when the model publishes.
QCoro::Task<void> SettingsScreen::pickTheme()
{
    QPointer<SettingsScreen> self(this);
    auto picking = SettingsChoiceSheet::pick(this, _model.themeChoices());
    const std::optional<int> index = co_await std::move(picking);
    // The screen can be destroyed while the sheet is open, and _model goes with it, so nothing of
    // this object may be touched before this check.
    if (!self)
        co_return;
    auto storing = _model.pickTheme(index);
    co_await std::move(storing);
}

QCoro::Task<void> SettingsScreen::pickButtonsPlace()
{
    QPointer<SettingsScreen> self(this);
    auto picking = SettingsChoiceSheet::pick(this, _model.buttonsPlaceChoices());
    const std::optional<int> index = co_await std::move(picking);
    if (!self)
        co_return;
    auto storing = _model.pickButtonsPlace(index);
    co_await std::move(storing);
}

// The sheet returns a row number and not a mode, so adBlockChoices and the model's pickAdBlock
// have to keep the same order.
QCoro::Task<void> SettingsScreen::pickAdBlock()
{
    QPointer<SettingsScreen> self(this);
    auto picking = SettingsChoiceSheet::pick(this, _model.adBlockChoices());
    const std::optional<int> index = co_await std::move(picking);
    if (!self)
        co_return;
    auto storing = _model.pickAdBlock(index);
    co_await std::move(storing);
}

// Waits twice: for the content, then for the dialog to finish. INFO lives in the coroutine's frame
// and so remains until the dialog is done.
QCoro::Task<void> SettingsScreen::showAbout()
{
    QPointer<SettingsScreen> self(this);
    auto reading = _model.about();
    const AboutInfo info = co_await std::move(reading);
    if (!self)
        co_return;
    auto showing = AboutDialog::show(
        this, info,
        [self](const QUrl& url) {
            // The callback holds its own guarded pointer, since a link may be clicked after the
            // screen is gone. The result of openSitePage is ignored: a link outside the site opens
            // nothing and shows no message.
            if (self)
                self->_model.openSitePage(url);
        },
        KitTexts::of(context().texts.localeName()).close);
    co_await std::move(showing);
}

QStringList SettingsScreen::openNames() const
{
    QStringList names;
    for (const OpenRow& row : openRows())
        names << row.name;
    return names;
}

// The comparison is exact and case-sensitive: "theme" is found, "Theme" returns false. True means
// that the action was started, not that it has finished, because the rows run their coroutines
// detached.
bool SettingsScreen::open(const QString& name)
{
    for (const OpenRow& row : openRows()) {
        if (name == row.name) {
            row.open(*this);
            return true;
        }
    }
    return false;
}

// The message on display is hidden first so that the newest text takes its place.
void SettingsScreen::showSnack(const QString& text)
{
    context().snackBars.hideMessage();
    context().snackBars.showMessage(text);
}

} // namespace orbvane
