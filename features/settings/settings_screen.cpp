#include "features/settings/settings_screen.h"

#include "core/diagnostics/error_reporter.h"
#include "core/storage/routing_repository.h"
#include "core/vpn/vpn_controller.h"
#include "features/account/account_menu_button.h"
#include "features/fileserver/account_sync_actions.h"
#include "features/home/vpn_handoff.h"
#include "features/providers/app_container.h"
#include "features/routing/routing_quick_controls.h"
#include "features/screens/route_page.h"
#include "features/screens/screen_context.h"
#include "features/settings/about_dialog.h"
#include "features/settings/language_picker.h"
#include "features/settings/settings_choice_sheet.h"
#include "features/settings/update_tile.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_divider.h"
#include "features/widgets/app_drop_down.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/how_it_works_dialog.h"
#include "features/widgets/kit_texts.h"
#include "features/widgets/list_tile.h"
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

constexpr int kPagePadding = 16;
constexpr int kWideGap = 24;

Icon iconOf(const QString& key)
{
    static const QHash<QString, Icon> icons{
        {QStringLiteral("language"), Icon::Language},
        {QStringLiteral("theme"), Icon::DarkMode},
        {QStringLiteral("appLock"), Icon::Lock},
        {QStringLiteral("secretsInFile"), Icon::Key},
        {QStringLiteral("launchOnBoot"), Icon::RocketLaunch},
        {QStringLiteral("launchMinimized"), Icon::Power},
        {QStringLiteral("trayIcon"), Icon::Notifications},
        {QStringLiteral("floatingButton"), Icon::BubbleChart},
        {QStringLiteral("buttonsPlace"), Icon::Apps},
        {QStringLiteral("screenshotButton"), Icon::Screenshot},
        {QStringLiteral("photoButton"), Icon::Camera},
        {QStringLiteral("notesButton"), Icon::Paste},
        {QStringLiteral("voiceButton"), Icon::Microphone},
        {QStringLiteral("textNoteButton"), Icon::TextNote},
        {QStringLiteral("buttonsHelp"), Icon::Info},
        {QStringLiteral("autoUpdate"), Icon::SystemUpdate},
        {QStringLiteral("betaChannel"), Icon::Bolt},
        {QStringLiteral("pasteAsFile"), Icon::Paste},
        {QStringLiteral("killSwitch"), Icon::Block},
        {QStringLiteral("autoConnect"), Icon::FlashOn},
        {QStringLiteral("bootVpn"), Icon::VpnLock},
        {QStringLiteral("routes"), Icon::TurnRight},
        {QStringLiteral("split"), Icon::SplitArrow},
        {QStringLiteral("ruWideDomains"), Icon::Globe},
        {QStringLiteral("adBlock"), Icon::Shield},
        {QStringLiteral("servers"), Icon::ServerRack},
        {QStringLiteral("remoteAccessAutoStart"), Icon::Cloud},
        {QStringLiteral("showHidden"), Icon::Visible},
        {QStringLiteral("ignoreRules"), Icon::RuleFolder},
        {QStringLiteral("resetSync"), Icon::Restart},
        {QStringLiteral("logs"), Icon::Document},
        {QStringLiteral("website"), Icon::TravelExplore},
        {QStringLiteral("about"), Icon::Info},
    };
    return icons.value(key, Icon::Gear);
}

// The routes a row pushes; the page stays under them.
QString routeOf(const QString& key)
{
    static const QHash<QString, QString> routes{
        {QStringLiteral("appLock"), QStringLiteral("/app-lock")},
        {QStringLiteral("routes"), QStringLiteral("/routing")},
        {QStringLiteral("split"), QStringLiteral("/split-tunneling")},
        {QStringLiteral("servers"), QStringLiteral("/servers")},
        {QStringLiteral("ignoreRules"), QStringLiteral("/ignore-rules")},
        {QStringLiteral("logs"), QStringLiteral("/logs")},
    };
    return routes.value(key);
}

} // namespace

SettingsScreen::SettingsScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent)
    : Screen(context, parent), _model(context.container, context.texts),
      _camera(context.container.routing(), &CameraTileModel::systemCameras, context.texts),
      _battery(context.container.vpnChannel(), context.container.timers(), context.texts),
      _oem(context.container.vpnChannel()),
      _repair([&controller = context.container.vpnController()] { return controller.repairConnection(); },
              context.texts)
{
    Q_UNUSED(match);
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(_model.state().title);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* bar = new AppBar(_model.state().title, this);
    bar->addAction(new AccountMenuButton(context, bar));
    page->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    // The scroll area sizes the page by its height for the width; its
    // minimum (every tile as tall as at its narrowest) would leave an empty
    // page below the last row.
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(0, kPagePadding / 2, 0, kPagePadding);
    auto* holder = new QWidget(content);
    holder->setMaximumWidth(maxColumnWidth);
    _column = new QVBoxLayout(holder);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    centring->addStretch(0);
    centring->addWidget(holder, 1);
    centring->addStretch(0);
    scroll->setWidget(content);
    page->addWidget(scroll, 1);

    // The connected-server row comes and goes with the tunnel: its place
    // is kept at the top.
    addRow(Row{QStringLiteral("connectedServer"), Row::Kind::tile, context.texts.connectedServer()});
    for (const Row& row : _model.state().rows) {
        if (!_holders.contains(row.key))
            addRow(row);
    }
    _column->addStretch(1);

    connect(&_model, &NotifierBase::changed, this, &SettingsScreen::showState);
    connect(&_model, &SettingsModel::snack, this, &SettingsScreen::showSnack);
    for (NotifierBase* tile : std::initializer_list<NotifierBase*>{&_camera, &_battery, &_oem, &_repair})
        connect(tile, &NotifierBase::changed, this, &SettingsScreen::showTiles);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                _battery.appBecameActive();
        });
    }
    showState();
    showTiles();
    ErrorReporter::runDetached(_model.refreshBootVpn());
    ErrorReporter::runDetached(_battery.loadOem());
    ErrorReporter::runDetached(_battery.refresh());
    ErrorReporter::runDetached(_oem.load());
}

Screen* SettingsScreen::create(const ScreenContext& context, const RouteMatch& match)
{
    return new SettingsScreen(context, match);
}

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
    separator->setObjectName(QStringLiteral("separator"));
    auto* separatorLayout = new QVBoxLayout(separator);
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

QWidget* SettingsScreen::makeEntry(const Row& row)
{
    QWidget* parent = _column->parentWidget();
    switch (row.kind) {
    case Row::Kind::header:
        return new SectionHeader(row.title, parent);
    case Row::Kind::toggle: {
        auto* tile = new SwitchTile(row.title, row.subtitle, parent);
        tile->setLeadingIcon(AppIcons::icon(iconOf(row.key)));
        connect(tile, &SwitchTile::toggled, this, [this, key = row.key](bool on) { toggled(key, on); });
        return tile;
    }
    case Row::Kind::link: {
        auto* tile = new ListTile(row.title, row.subtitle, parent);
        tile->setLeadingIcon(AppIcons::icon(iconOf(row.key)));
        if (row.key == QLatin1String("resetSync"))
            tile->setLeadingRole(&ColorScheme::error);
        if (row.key == QLatin1String("website"))
            tile->setTrailingIcon(AppIcons::icon(Icon::OpenExternal));
        else if (!routeOf(row.key).isEmpty())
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

SwitchTile* SettingsScreen::switchTile(const QString& key) const
{
    return qobject_cast<SwitchTile*>(_entries.value(key));
}

void SettingsScreen::showState()
{
    const SettingsView& view = _model.state();
    _firstHolder = nullptr;
    for (auto it = _holders.cbegin(); it != _holders.cend(); ++it) {
        if (!view.row(it.key()))
            it.value()->hide();
    }
    for (const Row& row : view.rows) {
        QWidget* holder = _holders.value(row.key);
        QWidget* entry = _entries.value(row.key);
        if (!holder)
            continue;
        if (row.key != QLatin1String("oemHelper"))
            holder->setVisible(true);
        if (auto* toggle = qobject_cast<SwitchTile*>(entry)) {
            toggle->setTitle(row.title);
            toggle->setSubtitle(row.subtitle);
            toggle->setChecked(row.checked);
            toggle->setEnabled(row.enabled);
        } else if (auto* tile = qobject_cast<ListTile*>(entry); tile && row.kind != Row::Kind::tile) {
            tile->setTitle(row.title);
            tile->setSubtitle(row.subtitle);
        } else if (row.key == QLatin1String("connectedServer")) {
            qobject_cast<ListTile*>(entry)->setSubtitle(row.subtitle);
        }
    }
    // No line above the first entry shown.
    bool first = true;
    for (int i = 0; i < _column->count(); ++i) {
        QWidget* holder = _column->itemAt(i)->widget();
        if (!holder || holder->isHidden())
            continue;
        holder->findChild<QWidget*>(QStringLiteral("separator"), Qt::FindDirectChildrenOnly)->setVisible(!first);
        first = false;
    }
    if (_imageFormat) {
        _imageFormat->setCurrentIndex(_imageFormat->findData(view.pasteImageFormat));
        _textFormat->setCurrentIndex(_textFormat->findData(view.pasteTextFormat));
    }
}

void SettingsScreen::toggled(const QString& key, bool on)
{
    // The switch moves only once its notifier publishes the stored value.
    showState();
    const ScreenContext& ctx = context();
    SettingsModel::Handoff handoff = [&ctx](QString owner) { return confirmAndHandoffVpn(ctx, std::move(owner)); };
    if (key == QLatin1String("bootVpn"))
        return ErrorReporter::runDetached(_model.toggleBootVpn(on, handoff));
    if (key == QLatin1String("autoConnect"))
        return ErrorReporter::runDetached(_model.toggleAutoConnect(on, handoff));
    ErrorReporter::runDetached(_model.setSwitch(key, on));
}

void SettingsScreen::tapped(const QString& key)
{
    const ScreenContext& ctx = context();
    if (const QString route = routeOf(key); !route.isEmpty()) {
        ErrorReporter::runDetached(pushRoute(ctx, route));
    } else if (key == QLatin1String("language")) {
        ErrorReporter::runDetached(LanguagePicker::show(ctx, this));
    } else if (key == QLatin1String("theme")) {
        ErrorReporter::runDetached(pickTheme());
    } else if (key == QLatin1String("buttonsPlace")) {
        ErrorReporter::runDetached(pickButtonsPlace());
    } else if (key == QLatin1String("adBlock")) {
        ErrorReporter::runDetached(pickAdBlock());
    } else if (key == QLatin1String("buttonsHelp")) {
        ErrorReporter::runDetached(showHowItWorks(this, ctx.texts));
    } else if (key == QLatin1String("resetSync")) {
        ErrorReporter::runDetached(confirmResetSync(this, ctx.container, ctx.texts, &ctx.snackBars));
    } else if (key == QLatin1String("website")) {
        _model.openSitePage(SettingsModel::websitePage());
    } else if (key == QLatin1String("about")) {
        ErrorReporter::runDetached(showAbout());
    }
}

QCoro::Task<void> SettingsScreen::pickTheme()
{
    QPointer<SettingsScreen> self(this);
    auto picking = SettingsChoiceSheet::pick(this, _model.themeChoices());
    const std::optional<int> index = co_await std::move(picking);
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
            if (self)
                self->_model.openSitePage(url);
        },
        KitTexts::of(context().texts.localeName()).close);
    co_await std::move(showing);
}

QStringList SettingsScreen::openNames() const
{
    return {QStringLiteral("theme"),    QStringLiteral("buttons-place"), QStringLiteral("ad-block"),
            QStringLiteral("language"), QStringLiteral("camera"),        QStringLiteral("about")};
}

bool SettingsScreen::open(const QString& name)
{
    if (name == QLatin1String("theme"))
        ErrorReporter::runDetached(pickTheme());
    else if (name == QLatin1String("buttons-place"))
        ErrorReporter::runDetached(pickButtonsPlace());
    else if (name == QLatin1String("ad-block"))
        ErrorReporter::runDetached(pickAdBlock());
    else if (name == QLatin1String("language"))
        ErrorReporter::runDetached(LanguagePicker::show(context(), this));
    else if (name == QLatin1String("camera"))
        ErrorReporter::runDetached(pickCamera());
    else if (name == QLatin1String("about"))
        ErrorReporter::runDetached(showAbout());
    else
        return false;
    return true;
}

void SettingsScreen::showSnack(const QString& text)
{
    context().snackBars.hideMessage();
    context().snackBars.showMessage(text);
}

} // namespace orbvane
