/*
 * Builds the my-server page's widgets once and then repaints them from the view the model
 * publishes. Clicks and switches go back as calls on the model, most of them coroutines started
 * through run(), and a change the model signals comes round to showState(). The last painted view
 * is kept in _shown, so the picker entries, server tiles and link details are rebuilt only when
 * their part differs. Width travels the other way: eventFilter() reports the column's resizes to
 * the model and sets the button rows' direction itself.
 */
#include "features/myserver/my_server_screen.h"

#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "features/account/account_menu_button.h"
#include "features/container/app_container.h"
#include "features/myserver/collapsible_card.h"
#include "features/myserver/kit_my_server_questions.h"
#include "features/myserver/my_server_fixture_sections.h"
#include "features/myserver/my_server_page_model.h"
#include "features/myserver/my_server_wg_section.h"
#include "features/myserver/my_server_widgets.h"
#include "features/myserver/own_server_ports.h"
#include "features/myserver/own_server_power_card.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_card.h"
#include "features/widgets/app_divider.h"
#include "features/widgets/app_drop_down.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/directional_icon.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/scroll_page.h"
#include "features/widgets/switch_tile.h"
#include "features/widgets/themed_icon.h"
#include "features/widgets/tone_label.h"
#include "l10n/app_localizations.h"
#include "theme/color_scheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kMyServerPagePadding = 16;
constexpr int kMyServerColumnWidth = 720;
constexpr int kMyServerConnectButtonWidth = 220;
constexpr int kMyServerConnectButtonHeight = 56;
constexpr int kMyServerRowGap = 12;
// showLink() multiplies the label's width by this to find how much of the link fits before it is
// cut.
constexpr int kMyServerLinkLines = 3;
// The actions under a narrow tile: their first icon lines up with the
// title (the tile's padding, icon and gap, less the button's own inset).
constexpr int kMyServerTileActionsInset =
    ListTileGeometry::kSidePadding + ListTileGeometry::kIconSize + ListTileGeometry::kGap - 8;

// Registered by hand rather than with ORBVANE_FIXTURE_SECTION: the devtool
// holds this file twice (its own copy of the features and the one inside
// the app library), and the macro aborts on the second registration.
const bool kMyServerSectionsRegistered = [] {
    registerMyServerFixtureSections();
    // The value itself means nothing. Initialising a namespace-scope constant is what makes the
    // registration run, without anyone calling it.
    return true;
}();

ToneLabel* myServerCardTitle(const QString& text, QWidget* parent)
{
    return new ToneLabel(text, TextRole::TitleMedium, ToneLabel::Tone::Plain, parent);
}

} // namespace

// The struct holds references, so the container and everything it hands out here must outlive the
// model built from it. Designated initialisers have to follow the order in which the struct
// declares its fields; a new dependency goes at the same place in both.
MyServerPageModelDeps myServerPageModelDeps(AppContainer& container)
{
    return {.vlessServer = container.ownServerPorts().vlessServerPort(),
            .serverList = container.core().serverList(),
            .myServerIds = container.core().myServerIds(),
            .defaultServerId = container.graph().defaultServerId(),
            .homeRouteServerId = container.core().homeRouteServerId(),
            .internetRouteServerIds = container.core().internetRouteServerIds(),
            .homeLanSubnets = container.core().homeLanSubnets(),
            .homeLanProbes = container.core().homeLanProbes(),
            .routing = container.core().routing(),
            .vpnStatus = container.graph().vpnStatus(),
            .vpn = container.graph().vpnController(),
            .preferences = container.core().preferences(),
            .platform = container.platform()};
}

MyServerScreen::MyServerScreen(const ScreenContext& context, const RouteMatch&, QWidget* parent)
    : Screen(context, parent)
{
    const AppLocalizations& texts = context.texts;
    setObjectName(QStringLiteral("page:/my-server"));
    setWindowTitle(texts.myServerTitle());
    // Shared by the model and the WireGuard section, so both halves of the page ask their
    // questions through one object.
    _dialogs = std::make_shared<KitMyServerQuestions>(context, this);
    // The model gets no QObject parent because the unique_ptr owns it; a parent as well would give
    // it two owners.
    _model = std::make_unique<MyServerPageModel>(myServerPageModelDeps(context.container), texts, _dialogs);

    auto* page = new ScrollPage(
        texts.myServerTitle(),
        {.maxWidth = kMyServerColumnWidth,
         .padding = QMargins(kMyServerPagePadding, kMyServerPagePadding, kMyServerPagePadding, kMyServerPagePadding),
         .spacing = 16},
        this);
    page->bar()->addAction(new AccountMenuButton(context, page->bar()));
    _column = page->columnWidget();
    _column->setObjectName(QStringLiteral("myServerColumn"));
    // The filter uses the model, _linkButtonsLayout and _addButtons without null checks, so all
    // three must exist before the column receives its first resize event. The model is already
    // there, and the builders below create the two layouts.
    _column->installEventFilter(this);
    QVBoxLayout* column = page->column();

    column->addWidget(buildIntro(_column));
    column->addWidget(buildConnectRow(_column));
    column->addWidget(buildClientGroup(_column));
    column->addWidget(buildVlessGroup(_column));
    _wg = new MyServerWgSection(context, _dialogs, _column);
    column->addWidget(_wg);
    column->addStretch(1);

    // Connected after the builders because showState() uses the widgets they create without
    // checking them. The signal reports later changes only, so the state the model already has is
    // painted by the direct call that follows.
    connect(_model.get(), &NotifierBase::changed, this, &MyServerScreen::showState);
    showState();
}

// Defined here, where MyServerPageModel is a complete type, as deleting it through the unique_ptr
// requires.
MyServerScreen::~MyServerScreen() = default;

// No parent is passed, so whoever receives the raw pointer has to take ownership of the screen.
Screen* MyServerScreen::create(const ScreenContext& context, const RouteMatch& match)
{
    return new MyServerScreen(context, match);
}

// The bridge from Qt's slots to the model's coroutines. A slot cannot await, so the task is moved
// into the error reporter's detached runner and the slot does not wait for the outcome; what the
// user sees of it arrives through the model's changed signal.
void MyServerScreen::run(QCoro::Task<void> task)
{
    ErrorReporter::runDetached(std::move(task));
}

QWidget* MyServerScreen::buildIntro(QWidget* parent)
{
    const AppLocalizations& texts = context().texts;
    QVBoxLayout* column = nullptr;
    // paddedCard() returns the card and sets the pointer to the layout inside it; content goes
    // into that layout, not onto the card directly.
    AppCard* card = paddedCard(parent, &column);
    card->setObjectName(QStringLiteral("myServerIntro"));
    column->addWidget(iconRow(
        AppIcons::Name::House, &ColorScheme::primary,
        wrappedLabel(texts.myServerSubtitle(), TextRole::BodyLarge, ToneLabel::Tone::Plain, nullptr), card, 28));
    const QList<QPair<AppIcons::Name, QString>> bullets{{AppIcons::Name::Globe, texts.myServerCapInternet()},
                                                        {AppIcons::Name::Computer, texts.myServerCapRdp()},
                                                        {AppIcons::Name::Hub, texts.myServerCapLan()},
                                                        {AppIcons::Name::TurnRight, texts.myServerExitDirectDesc()}};
    for (const auto& [icon, text] : bullets)
        column->addWidget(iconRow(icon, &ColorScheme::primary,
                                  wrappedLabel(text, TextRole::BodySmall, ToneLabel::Tone::Plain, nullptr), card, 18));
    return card;
}

// Creates the picker and button empty. Entries, selection, caption, icon, direction and the
// button's width all come from showConnectRow(), so none of them should be given a lasting value
// here.
QWidget* MyServerScreen::buildConnectRow(QWidget* parent)
{
    _connectRow = new QWidget(parent);
    _connectRow->setObjectName(QStringLiteral("myServerConnectRow"));
    _connectLayout = new QBoxLayout(QBoxLayout::LeftToRight, _connectRow);
    _connectLayout->setContentsMargins(0, 0, 0, 0);
    _connectLayout->setSpacing(kMyServerRowGap);
    _picker = new AppDropDown(_connectRow);
    _picker->setObjectName(QStringLiteral("myServerTargetPicker"));
    _picker->setAccessibleName(context().texts.myServerConnect());
    // A long server name or address must not widen the page.
    _picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With the policy above, the width hint comes from this count of characters instead of the
    // longest entry. The picker still grows past it, as it has the row's only stretch factor.
    _picker->setMinimumContentsLength(8);
    _connect = new AppButton(AppButton::Kind::Filled, QString(), _connectRow);
    _connect->setObjectName(QStringLiteral("myServerConnectButton"));
    _connect->setFixedHeight(kMyServerConnectButtonHeight);
    _connectLayout->addWidget(_picker, 1);
    _connectLayout->addWidget(_connect);
    // QComboBox emits activated only when the user chooses, even if the entry is the same as
    // before. Listening to currentIndexChanged would also react to index changes made by code.
    connect(_picker, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const QString id = _picker->itemData(index).toString();
        // An entry without data gives an empty id and is ignored. The choice of no own server has
        // an id of its own, kWithoutOwnServer, and so passes this test.
        if (!id.isEmpty())
            run(_model->selectTarget(id));
    });
    connect(_connect, &AppButton::clicked, this, [this] { run(_model->pressConnect()); });
    return _connectRow;
}

// Lays out the group around two parts that change: _tilesBox, which showTiles() empties and
// refills, and the empty text and LAN help, which stay built and are only shown or hidden.
CollapsibleCard* MyServerScreen::buildClientGroup(QWidget* parent)
{
    const AppLocalizations& texts = context().texts;
    _clientGroup = new CollapsibleCard(texts.myServerClientTitle(), parent);
    _clientGroup->setObjectName(QStringLiteral("myServerClientGroup"));
    QVBoxLayout* body = _clientGroup->body();
    body->addWidget(wrappedLabel(texts.myServerClientHint(), TextRole::BodySmall, ToneLabel::Tone::Hint, _clientGroup));
    _tilesBox = new QWidget(_clientGroup);
    _tilesLayout = new QVBoxLayout(_tilesBox);
    _tilesLayout->setContentsMargins(0, 0, 0, 0);
    _tilesLayout->setSpacing(4);
    body->addWidget(_tilesBox);
    _clientEmpty = wrappedLabel(texts.myServerClientEmpty(), TextRole::BodyMedium, ToneLabel::Tone::Hint, _clientGroup);
    _clientEmpty->setObjectName(QStringLiteral("myServerClientEmpty"));
    body->addWidget(_clientEmpty);
    auto* help = new AppCard(_clientGroup);
    help->setTone(AppCard::Tone::Secondary);
    help->setObjectName(QStringLiteral("myServerLanHelp"));
    auto* helpLayout = new QVBoxLayout(help);
    helpLayout->setContentsMargins(12, 12, 12, 12);
    helpLayout->addWidget(
        iconRow(AppIcons::Name::Info, &ColorScheme::primary,
                wrappedLabel(texts.myServerLanHelp(), TextRole::BodySmall, ToneLabel::Tone::Plain, nullptr), help, 18));
    _lanHelp = help;
    body->addWidget(help);
    body->addWidget(new AppDivider(Qt::Horizontal, _clientGroup));
    auto* buttons = new QWidget(_clientGroup);
    // Starts stacked, as on a narrow page; eventFilter() switches it to a row once the column is
    // wide enough.
    _addButtons = new QBoxLayout(QBoxLayout::TopToBottom, buttons);
    _addButtons->setContentsMargins(0, 0, 0, 0);
    _addButtons->setSpacing(8);
    // Takes a pointer to a model method without arguments, so one helper serves all three buttons.
    // The click handler copies that pointer, because the helper's own parameters are gone by the
    // time of a click.
    const auto addButton = [&](AppIcons::Name icon, const QString& text, const char* name, auto intent) {
        auto* button = new AppButton(AppButton::Kind::Outlined, AppIcons::icon(icon), text, buttons);
        button->setObjectName(QLatin1String(name));
        connect(button, &AppButton::clicked, this, [this, intent] { run((_model.get()->*intent)()); });
        _addButtons->addWidget(button);
    };
    addButton(AppIcons::Name::Link, texts.myServerAddLink(), "myServerAddLink", &MyServerPageModel::addByLink);
    addButton(AppIcons::Name::QrCode, texts.myServerAddQr(), "myServerAddQr", &MyServerPageModel::addByQr);
    addButton(AppIcons::Name::Keyboard, texts.myServerAddManual(), "myServerAddManual",
              &MyServerPageModel::addManually);
    // Takes up the spare room in a wide row, so the buttons keep their own width and gather at the
    // leading edge.
    _addButtons->addStretch(1);
    body->addWidget(buttons);
    connect(_clientGroup, &CollapsibleCard::toggled, this, [this](bool open) { _model->setClientOpen(open); });
    return _clientGroup;
}

// The card order is fixed here: power, access, link, settings. Each builder stores the widgets
// that showState() later fills, so all of them must have run before the first paint.
CollapsibleCard* MyServerScreen::buildVlessGroup(QWidget* parent)
{
    _vlessGroup = new CollapsibleCard(context().texts.myServerVlessSection(), parent);
    _vlessGroup->setObjectName(QStringLiteral("myServerVlessGroup"));
    QVBoxLayout* body = _vlessGroup->body();
    _power = new OwnServerPowerCard(QStringLiteral("myServerVless"), QString(), _vlessGroup);
    connect(_power, &OwnServerPowerCard::pressed, this, [this] { run(_model->pressPower()); });
    body->addWidget(_power);
    body->addWidget(buildAccessCard(_vlessGroup));
    body->addWidget(buildLinkCard(_vlessGroup));
    body->addWidget(buildSettingsCard(_vlessGroup));
    connect(_vlessGroup, &CollapsibleCard::toggled, this, [this](bool open) { _model->setVlessOpen(open); });
    return _vlessGroup;
}

QWidget* MyServerScreen::buildAccessCard(QWidget* parent)
{
    const AppLocalizations& texts = context().texts;
    QVBoxLayout* column = nullptr;
    AppCard* card = paddedCard(parent, &column);
    card->setObjectName(QStringLiteral("myServerAccess"));
    column->addWidget(myServerCardTitle(texts.myServerAccessTitle(), card));
    _host = wrappedLabel(QString(), TextRole::BodyMedium, ToneLabel::Tone::Plain, nullptr);
    _host->setObjectName(QStringLiteral("myServerExternalHost"));
    _host->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(iconRow(AppIcons::Name::Globe, &ColorScheme::onSurfaceVariant, _host, card, 18));
    // The order must match MyServerAccessView::Icon, which counts error 0, check 1, info 2:
    // showState() shows the row whose index equals the icon's number. Inserting or swapping a row
    // without the same change in the enum would show the wrong message. Text and colour are fixed
    // per row, so the icon alone decides what is read.
    const QList<std::tuple<AppIcons::Name, QColor ColorScheme::*, ToneLabel::Tone, QString>> lines{
        {AppIcons::Name::Error, &ColorScheme::error, ToneLabel::Tone::Error, texts.myServerCgnat()},
        {AppIcons::Name::CheckCircle, &ColorScheme::primary, ToneLabel::Tone::Accent, texts.myServerUpnpOk()},
        {AppIcons::Name::Info, &ColorScheme::onSurfaceVariant, ToneLabel::Tone::Hint, texts.myServerUpnpFail()}};
    for (const auto& [icon, role, tone, text] : lines) {
        QWidget* row = iconRow(icon, role, wrappedLabel(text, TextRole::BodyMedium, tone, nullptr), card, 18);
        _accessLines.append(row);
        column->addWidget(row);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    _recheck = new AppButton(AppButton::Kind::Outlined, AppIcons::icon(AppIcons::Name::Refresh),
                             texts.myServerRecheck(), card);
    _recheck->setObjectName(QStringLiteral("myServerRecheck"));
    auto* host = new AppButton(AppButton::Kind::Text, texts.myServerManualHost(), card);
    host->setObjectName(QStringLiteral("myServerManualHost"));
    buttons->addWidget(_recheck);
    buttons->addWidget(host);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(_recheck, &AppButton::clicked, this, [this] { run(_model->recheck()); });
    connect(host, &AppButton::clicked, this, [this] { run(_model->editHost()); });
    return card;
}

// Builds the link label, its three buttons and the collapsible details, all without content.
// showLink() fills them, and it runs both on a new state and when the label's width changes.
QWidget* MyServerScreen::buildLinkCard(QWidget* parent)
{
    const AppLocalizations& texts = context().texts;
    QVBoxLayout* column = nullptr;
    AppCard* card = paddedCard(parent, &column);
    card->setObjectName(QStringLiteral("myServerLinkCard"));
    column->addWidget(myServerCardTitle(texts.myServerLinkTitle(), card));
    _link = wrappedLabel(QString(), TextRole::BodySmall, ToneLabel::Tone::Plain, card);
    _link->setObjectName(QStringLiteral("myServerLink"));
    // The text is cut to fit the label's width, so eventFilter() has to hear of each resize to cut
    // it again.
    _link->installEventFilter(this);
    column->addWidget(_link);
    auto* buttons = new QWidget(card);
    auto* row = new QBoxLayout(QBoxLayout::TopToBottom, buttons);
    _linkButtonsLayout = row;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* copy =
        new AppButton(AppButton::Kind::Outlined, AppIcons::icon(AppIcons::Name::Copy), texts.myServerCopy(), buttons);
    copy->setObjectName(QStringLiteral("myServerCopyLink"));
    auto* qr = new AppButton(AppButton::Kind::Outlined, AppIcons::icon(AppIcons::Name::QrCode), texts.myServerShowQr(),
                             buttons);
    qr->setObjectName(QStringLiteral("myServerShowQr"));
    auto* connectButton = new AppButton(AppButton::Kind::Tonal, AppIcons::icon(AppIcons::Name::VpnLock),
                                        texts.myServerConnect(), buttons);
    connectButton->setObjectName(QStringLiteral("myServerConnectThis"));
    row->addWidget(copy);
    row->addWidget(qr);
    row->addWidget(connectButton);
    row->addStretch(1);
    // Kept together because showLink() enables or disables all three with the single flag
    // buttonsEnabled.
    _linkButtons = {copy, qr, connectButton};
    column->addWidget(buttons);
    connect(copy, &AppButton::clicked, this, [this] {
        // Copies the link from the last painted view, not from the label, whose text may end in an
        // ellipsis. Before the first paint, or while there is no link, the click does nothing.
        if (_shown && _shown->link.link)
            _model->copy(*_shown->link.link);
    });
    connect(qr, &AppButton::clicked, this, [this] { run(_model->showLinkQr()); });
    connect(connectButton, &AppButton::clicked, this, [this] { run(_model->connectToThisServer()); });
    _details = new CollapsibleCard(texts.myServerParamsTitle(), card);
    _details->setObjectName(QStringLiteral("myServerDetails"));
    // Set once at construction. showLink() changes the card's visibility and rows but not its
    // expansion, so a repaint does not fold away what the user has opened.
    _details->setExpanded(false);
    _detailsLayout = _details->body();
    column->addWidget(_details);
    return card;
}

QWidget* MyServerScreen::buildSettingsCard(QWidget* parent)
{
    const AppLocalizations& texts = context().texts;
    auto* card = new AppCard(parent);
    card->setObjectName(QStringLiteral("myServerSettings"));
    auto* column = new QVBoxLayout(card);
    // No side margins, unlike the padded cards: list tiles bring their own side padding, and a
    // margin here would indent them twice.
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    _port = new ListTile(texts.myServerPort(), QString(), card);
    _port->setObjectName(QStringLiteral("myServerPortTile"));
    _port->setTrailingIcon(AppIcons::icon(AppIcons::Name::Edit));
    _decoy = new ListTile(texts.myServerDecoy(), QString(), card);
    // The decoy and the home subnet below are shown for reading only, so these tiles take no taps
    // and have no click handler.
    _decoy->setTappable(false);
    _autostart = new SwitchTile(texts.myServerAutostart(), texts.myServerAutostartDesc(), card);
    _autostart->setObjectName(QStringLiteral("myServerAutostart"));
    _allowLan = new SwitchTile(texts.myServerAllowLan(), texts.myServerAllowLanDesc(), card);
    _allowLan->setObjectName(QStringLiteral("myServerAllowLan"));
    _lanSubnet = new ListTile(texts.myServerLanSubnet(), QString(), card);
    _lanSubnet->setTappable(false);
    auto* regen = new ListTile(texts.myServerRegenKeys(), texts.myServerRegenKeysDesc(), card);
    regen->setObjectName(QStringLiteral("myServerRegenKeys"));
    regen->setLeadingIcon(AppIcons::icon(AppIcons::Name::Key));
    // The element type is spelled out because the list mixes ListTile and SwitchTile pointers,
    // from which no common type can be deduced.
    for (QWidget* tile : std::initializer_list<QWidget*>{_port, _decoy, _autostart, _allowLan, _lanSubnet, regen})
        column->addWidget(tile);
    connect(_port, &ListTile::clicked, this, [this] { run(_model->editPort()); });
    connect(_autostart, &SwitchTile::toggled, this, [this](bool on) { run(_model->setAutostart(on)); });
    connect(_allowLan, &SwitchTile::toggled, this, [this](bool on) { run(_model->setAllowLan(on)); });
    connect(regen, &ListTile::clicked, this, [this] { run(_model->regenerateKeys()); });
    return card;
}

// Builds one server's tile as a snapshot of its view: no pointers to its parts are kept, so
// nothing can update it later. Any difference in the tile list makes showTiles() throw the tiles
// away and call this again.
QWidget* MyServerScreen::buildTile(const MyServerTileView& tile, QWidget* parent)
{
    const AppLocalizations& texts = context().texts;
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("my-server-") + tile.id);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new ListTile(tile.title, tile.subtitle, box);
    header->setLeadingIcon(AppIcons::icon(tile.isDefault ? AppIcons::Name::RadioChecked : AppIcons::Name::ServerRack));
    header->setLeadingAccent(tile.isDefault);
    auto* trailing = new QWidget(header);
    auto* inlineActions = new QHBoxLayout(trailing);
    inlineActions->setContentsMargins(0, 0, 0, 0);
    inlineActions->setSpacing(0);
    // Both names point at the inline row unless the actions move below, so the code after this
    // adds buttons without knowing where they land. Comparing actionsRow with trailing later tells
    // the two layouts apart.
    QWidget* actionsRow = trailing;
    QHBoxLayout* actions = inlineActions;
    if (tile.actionsBelow) {
        // Under the address, lined up with the title: the tile keeps its
        // full width for the title and the address.
        actionsRow = new QWidget(box);
        actionsRow->setObjectName(QStringLiteral("myServerTileActions"));
        actions = new QHBoxLayout(actionsRow);
        actions->setContentsMargins(kMyServerTileActionsInset, 0, 0, 0);
        actions->setSpacing(0);
    }
    // A copy for the click handlers, which run long after the view that `tile` refers to has gone.
    const QString id = tile.id;
    // Each intent is a model method taking a server id. The handler captures the id and the method
    // pointer by value, as this helper's arguments do not last until the click.
    const auto action = [&](AppIcons::Name icon, const QString& tip, auto intent) {
        auto* button = new AppIconButton(AppIcons::icon(icon), tip, actionsRow);
        connect(button, &QAbstractButton::clicked, this, [this, id, intent] { run((_model.get()->*intent)(id)); });
        actions->addWidget(button);
    };
    action(AppIcons::Name::VpnLock, texts.homeConnect(), &MyServerPageModel::connectSaved);
    action(AppIcons::Name::Edit, texts.myServerWgRename(), &MyServerPageModel::renameServer);
    action(AppIcons::Name::Delete, texts.myServerForget(), &MyServerPageModel::forget);
    // The expand button stays in the header even when the other actions move below it, so a narrow
    // tile still shows at its right place whether it is open.
    auto* expand =
        new AppIconButton(AppIcons::icon(tile.expanded ? AppIcons::Name::ExpandLess : AppIcons::Name::ExpandMore),
                          texts.myServerLanSubnet(), trailing);
    inlineActions->addWidget(expand);
    header->setTrailing(trailing);
    // Captured as it was at build time: a tile built closed can only ask to open. The model's
    // answer changes `expanded` in the view, the lists then differ, and the tile that replaces
    // this one asks for the opposite.
    const bool expanded = tile.expanded;
    const auto toggle = [this, id, expanded] { _model->setTileExpanded(id, !expanded); };
    connect(expand, &QAbstractButton::clicked, this, toggle);
    connect(header, &ListTile::clicked, this, toggle);
    column->addWidget(header);
    if (actionsRow != trailing) {
        actions->addStretch(1);
        column->addWidget(actionsRow);
    }
    // A collapsed tile ends here and has no widgets for subnet or internet at all; expanding it
    // means building the tile again.
    if (!tile.expanded)
        return box;
    auto* subnet = new ListTile(texts.myServerLanSubnet(), tile.subnet, box);
    subnet->setTrailingIcon(AppIcons::icon(AppIcons::Name::Edit));
    connect(subnet, &ListTile::clicked, this, [this, id] { run(_model->editLanSubnet(id)); });
    column->addWidget(subnet);
    auto* internet = new SwitchTile(texts.myServerInternetVia(), tile.internetDescription, box);
    internet->setChecked(tile.internetVia);
    connect(internet, &SwitchTile::toggled, this, [this, id](bool on) { run(_model->setInternetVia(id, on)); });
    column->addWidget(internet);
    // Present only while internet does not go through this server. The handler passes no id, as
    // the exit is chosen for the page and not for this one server.
    if (tile.exitRow) {
        auto* exit = new ListTile(texts.myServerInternetExit(), *tile.exitRow, box);
        exit->setTrailingIcon(AppIcons::icon(directionalIcon(AppIcons::Name::ChevronRight, layoutDirection())));
        connect(exit, &ListTile::clicked, this, [this] { run(_model->pickInternetExit()); });
        column->addWidget(exit);
    }
    return box;
}

// Paints the whole page from the model's state. Plain texts and flags are set each time; the parts
// that are costly or disruptive to rebuild are compared with _shown first.
void MyServerScreen::showState()
{
    const MyServerPageView view = _model->state();
    _clientGroup->setExpanded(view.openClient);
    _vlessGroup->setExpanded(view.openVless);
    showConnectRow(view);
    showTiles(view);
    _power->showView(view.power);

    _host->setText(context().texts.myServerExternalIp() + QStringLiteral(": ") + view.access.host);
    // Exactly one line is visible, the one at the icon's number: Icon::check is 1, so the second
    // row shows and the others hide.
    for (int i = 0; i < _accessLines.size(); ++i)
        _accessLines[i]->setVisible(i == int(view.access.icon));
    _recheck->setEnabled(view.access.recheckEnabled);
    showLink(view);

    _port->setSubtitle(view.settings.port);
    _decoy->setSubtitle(view.settings.decoy);
    _autostart->setChecked(view.settings.autostart);
    _allowLan->setChecked(view.settings.allowLan);
    _lanSubnet->setSubtitle(view.settings.lanSubnet);
    // Must stay last. The helpers above compare the new view with the previous one in _shown;
    // stored earlier, the two would be equal, and the picker, tiles and details would keep their
    // old content.
    _shown = view;
}

void MyServerScreen::showConnectRow(const MyServerPageView& view)
{
    _connectRow->setVisible(view.connectRow.has_value());
    if (!view.connectRow)
        return;
    const MyServerConnectRowView& row = *view.connectRow;
    // Refills the picker on the first paint, when the row comes back after being absent, or when
    // the entries differ. Other changes, such as a new button caption, leave the entries alone, so
    // they do not empty a list the user has open.
    if (!_shown || !_shown->connectRow || _shown->connectRow->items != row.items) {
        // Clearing and adding entries move the current index; blocked, these intermediate
        // positions reach no listener of the picker.
        const QSignalBlocker blocking(_picker);
        _picker->clear();
        for (const MyServerTargetItem& item : row.items)
            _picker->addTwoLineItem(item.title, item.subtitle, item.id);
    }
    {
        const QSignalBlocker blocking(_picker);
        // Runs on each paint, as the target can change while the entries stay the same. findData()
        // gives -1 for an id that is not among them, which leaves the picker with no selection.
        _picker->setCurrentIndex(_picker->findData(row.target));
    }
    _connect->setText(row.button.text);
    _connect->setAccessibleName(row.button.text);
    _connect->setIcon(AppIcons::icon(row.active ? AppIcons::Name::Stop : AppIcons::Name::VpnLock));
    _picker->setEnabled(row.enabled);
    _connect->setEnabled(row.enabled);
    _connectLayout->setDirection(row.sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Side by side the button is held at 220 by equal minimum and maximum. Stacked, both limits
    // have to be lifted again, or it would stay 220 wide instead of filling the row.
    _connect->setMinimumWidth(row.sideBySide ? kMyServerConnectButtonWidth : 0);
    _connect->setMaximumWidth(row.sideBySide ? kMyServerConnectButtonWidth : QWIDGETSIZE_MAX);
}

void MyServerScreen::showTiles(const MyServerPageView& view)
{
    _clientEmpty->setVisible(view.clientEmpty);
    _lanHelp->setVisible(view.lanHelp);
    // Rebuilding destroys every tile, so an equal list returns early. The two visibility flags
    // above are set first because they can change while the tiles do not.
    if (_shown && _shown->tiles == view.tiles)
        return;
    // takeAt() only detaches an item from the layout: the item must be deleted here and its widget
    // separately. The widget goes through deleteLater() because this can run inside a click on one
    // of these very tiles, such as the expand button, and deleting the sender during its own
    // signal would crash.
    while (QLayoutItem* item = _tilesLayout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const MyServerTileView& tile : view.tiles)
        _tilesLayout->addWidget(buildTile(tile, _tilesBox));
}

void MyServerScreen::showLink(const MyServerPageView& view)
{
    const MyServerLinkView& link = view.link;
    if (link.link) {
        // At most three lines, cut with an ellipsis.
        const QFontMetrics metrics(_link->font());
        // The room is three label widths less about six characters, which allows for lines that
        // break before their end. At a width of 400 and an average character of 7, that is 1200 -
        // 42 = 1158 pixels.
        const int room = std::max(1, _link->width()) * kMyServerLinkLines - metrics.averageCharWidth() * 6;
        _link->setText(breakableText(metrics.elidedText(*link.link, Qt::ElideRight, room)));
        // Assistive tools get the full link, without the ellipsis the label may show.
        _link->setAccessibleName(*link.link);
    } else {
        // Without a link the label carries the explanation from the view, or nothing if the view
        // gives none.
        _link->setText(link.empty ? link.empty->text : QString());
    }
    for (AppButton* button : std::as_const(_linkButtons))
        button->setEnabled(link.buttonsEnabled);
    _details->setVisible(link.details.has_value());
    // Rows are rebuilt only when they differ from those last painted. When eventFilter() passes
    // *_shown itself, the comparison is always equal, so a resize cuts the link again and leaves
    // the rows alone.
    if (!link.details || (_shown && _shown->link.details == link.details))
        return;
    while (QLayoutItem* item = _detailsLayout->takeAt(0)) {
        // Deferred for the same reason as the tiles: the copy button being clicked may sit in one
        // of these rows.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const MyServerParamRow& param : *link.details) {
        auto* row = new QWidget(_details);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(new ToneLabel(param.label.text, TextRole::BodySmall, ToneLabel::Tone::Hint, row));
        auto* value = wrappedLabel(breakableText(param.value), TextRole::BodyMedium, ToneLabel::Tone::Plain, row);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setAccessibleName(param.label.text);
        texts->addWidget(value);
        layout->addLayout(texts, 1);
        auto* copy = new AppIconButton(AppIcons::icon(AppIcons::Name::Copy), context().texts.myServerCopy(), row);
        copy->setEnabled(param.copyEnabled);
        // The handler keeps the value as the view gave it, not the form prepared for line breaking
        // that the label shows, so the clipboard receives the exact text.
        const QString text = param.value;
        connect(copy, &QAbstractButton::clicked, this, [this, text] { _model->copy(text); });
        layout->addWidget(copy, 0, Qt::AlignVCenter);
        _detailsLayout->addWidget(row);
    }
}

// The names open() understands, in three groups: dialogs of the page itself, those that need an
// own server (lan, rename, forget), and the wg- names answered by the WireGuard section. A name
// added here needs its branch there too.
QStringList MyServerScreen::openNames() const
{
    return {QStringLiteral("host"),      QStringLiteral("port"),     QStringLiteral("regen"),
            QStringLiteral("qr"),        QStringLiteral("add-link"), QStringLiteral("add-manual"),
            QStringLiteral("exit"),      QStringLiteral("lan"),      QStringLiteral("rename"),
            QStringLiteral("forget"),    QStringLiteral("wg-add"),   QStringLiteral("wg-port"),
            QStringLiteral("wg-mtu"),    QStringLiteral("wg-regen"), QStringLiteral("wg-qr"),
            QStringLiteral("wg-rename"), QStringLiteral("wg-delete")};
}

// Starts the named dialog as if its control had been pressed. True means the action was started,
// not that the dialog has been answered, since run() does not wait.
bool MyServerScreen::open(const QString& name)
{
    if (name == QLatin1String("host"))
        run(_model->editHost());
    else if (name == QLatin1String("port"))
        run(_model->editPort());
    else if (name == QLatin1String("regen"))
        run(_model->regenerateKeys());
    else if (name == QLatin1String("add-link"))
        run(_model->addByLink());
    else if (name == QLatin1String("add-manual"))
        run(_model->addManually());
    else if (name == QLatin1String("exit"))
        run(_model->pickInternetExit());
    else if (name == QLatin1String("qr"))
        run(_model->showLinkQr());
    else
        return openForFirstServer(name) || _wg->open(name);
    return true;
}

// Acts on the first tile, as these names carry no server id. False means the name is not one of
// the three or there is no own server; open() then offers the name to the WireGuard section.
bool MyServerScreen::openForFirstServer(const QString& name)
{
    const QList<MyServerTileView>& tiles = _model->state().tiles;
    if (tiles.isEmpty())
        return false;
    // Copied before any action starts, because the action may change the model and with it the
    // list the reference looks into.
    const QString id = tiles.first().id;
    if (name == QLatin1String("lan"))
        run(_model->editLanSubnet(id));
    else if (name == QLatin1String("rename"))
        run(_model->renameServer(id));
    else if (name == QLatin1String("forget"))
        run(_model->forget(id));
    else
        return false;
    return true;
}

void MyServerScreen::showEvent(QShowEvent* event)
{
    Screen::showEvent(event);
    QPointer<MyServerScreen> self(this);
    // A zero timer fires once control is back in the event loop, so the work does not hold up
    // showing the page. A show event comes each time the page is shown, so both calls must bear
    // being repeated.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->_model->firstFrameShown();
        self->_wg->firstFrameShown();
    });
}

// Watches the column and the link label for resizes only. The event is passed on to the base class
// in every case, so the watched widgets still handle it themselves.
bool MyServerScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == _column) {
            // The model decides from this width how the connect row and the tile actions are laid
            // out; the result returns as an ordinary state change.
            _model->setAvailableWidth(_column->width());
            // Rows of buttons stack on a narrow page, whatever the connect row does.
            const bool wide = _column->width() >= kConnectRowSideBySideWidth;
            // Set directly, without the model: at 560 the buttons stand in a row, at 559 they
            // stack.
            _linkButtonsLayout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
            _addButtons->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        } else if (watched == _link && _shown && _link->width() != _linkWidth) {
            // Stored before the text is set. New text can change the label's height and bring
            // another resize event; with the width already recorded, that event is ignored instead
            // of starting the cutting over again.
            _linkWidth = _link->width();
            showLink(*_shown);
        }
    }
    return Screen::eventFilter(watched, event);
}

} // namespace orbvane
