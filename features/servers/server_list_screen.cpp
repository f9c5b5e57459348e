/*
 * Shows the server list page: the list or an empty-state page, with an add button floating above.
 * The model's view is flattened by serverRowsOf into keyed rows, presentServerRow answers the
 * roles that the delegate draws from, and showState repeats this on each change of the model. Taps
 * come back by row number: activate connects or edits, while the event filter and the context menu
 * signal lead to showMenu. Work that waits runs as detached coroutines, which have to allow for
 * the screen being destroyed meanwhile.
 */
#include "features/servers/server_list_screen.h"

#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "features/account/account_menu_button.h"
#include "features/container/app_container.h"
#include "features/screens/route_page.h"
#include "features/screens/screen_context.h"
#include "features/servers/server_list_delegate.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_list_view.h"
#include "features/widgets/app_menu.h"
#include "features/widgets/confirm_dialog.h"
#include "features/widgets/list_tile_geometry.h"
#include "features/widgets/row_list_model.h"
#include "features/widgets/scroll_page.h"
#include "features/widgets/snack_bar_host.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QStyleOptionViewItem>
#include <QUrl>
#include <QVBoxLayout>

namespace orbvane {

// One row of the list: a server tile, a header or the space at the end.
struct ServerListRow {
    ServerListRowType type = ServerListRowType::tile;
    // Identifies the row across updates, with a prefix for its type so that a server id can't
    // collide with a header.
    QString key;
    QString title;
    int count = 0;
    ServerSectionView::Accent accent = ServerSectionView::Accent::primary;
    ServerTileView tile;
    // Meaningful for tiles only; other rows leave it false.
    bool divider = false;

    friend bool operator==(const ServerListRow&, const ServerListRow&) = default;
};

namespace {

constexpr int kEmptyIconSize = 64;
constexpr int kAddMargin = 16;
const QString kEditPrefix = QStringLiteral("/servers/edit/");

void appendServerTiles(QList<ServerListRow>& rows, const QList<ServerTileView>& tiles)
{
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        ServerListRow row;
        row.key = QStringLiteral("tile:") + tiles[i].id;
        row.title = tiles[i].title;
        row.tile = tiles[i];
        // Three tiles get true, true, false. As this runs once per run of tiles, the last one
        // before a header or the footer has no divider.
        row.divider = i + 1 < tiles.size();
        rows.append(row);
    }
}

QList<ServerListRow> serverRowsOf(const ServerListView& view)
{
    QList<ServerListRow> rows;
    for (const ServerSectionView& section : view.sections) {
        // The accent tells the sections apart, as the model makes at most one of each. A group's
        // key extends it, as in "section:0/group:Work", so it stays unique within the list.
        const QString sectionKey = QStringLiteral("section:%1").arg(int(section.accent));
        rows.append({ServerListRowType::section, sectionKey, section.title, section.count, section.accent, {}, false});
        appendServerTiles(rows, section.tiles);
        for (const ServerGroupView& group : section.groups) {
            rows.append({ServerListRowType::group,
                         sectionKey + QStringLiteral("/group:") + group.name,
                         group.name,
                         group.count,
                         section.accent,
                         {},
                         false});
            appendServerTiles(rows, group.tiles);
        }
    }
    // With no sections there is no footer either, so an empty view gives an empty list.
    if (!rows.isEmpty())
        rows.append({ServerListRowType::footer, QStringLiteral("footer"), QString(), 0, {}, {}, false});
    return rows;
}

// Answers one role for a row. Subtitle and icons exist for tiles alone, and a role not handled
// here gets an invalid QVariant. The row type and accent go out as plain ints because the delegate
// reads them back with toInt().
QVariant presentServerRow(const ServerListRow& row, int role)
{
    const bool tile = row.type == ServerListRowType::tile;
    switch (role) {
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return tile ? QVariant(row.tile.subtitle) : QVariant();
    case LeadingIconRole:
        return tile ? QVariant::fromValue(row.tile.icon) : QVariant();
    case TrailingIconRole:
        if (!tile)
            return {};
        return QVariant::fromValue(row.tile.trailing == ServerTileView::Trailing::play ? AppIcons::Name::Play
                                                                                       : AppIcons::Name::MoreVert);
    case RowKindRole:
        // Headers and the footer all report SectionHeader here; ServerRowTypeRole is what tells
        // them apart.
        return QVariant::fromValue(tile ? ListRowKind::Item : ListRowKind::SectionHeader);
    case ServerRowTypeRole:
        return int(row.type);
    case ServerCountRole:
        return row.count;
    case ServerAccentRole:
        return int(row.accent);
    case ServerDividerRole:
        return row.divider;
    default:
        return {};
    }
}

QWidget* serverEmptyState(const AppLocalizations& texts, QWidget* parent)
{
    const AppTheme& theme = ThemeScope::of(parent);
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    // The stretches of 1 above and 2 below place the content over the middle: 300 spare pixels
    // split into 100 and 200.
    column->addStretch(1);
    auto* icon = new QLabel(page);
    icon->setPixmap(AppIcons::pixmap(AppIcons::Name::ServerRack, kEmptyIconSize, theme.colors().onSurfaceVariant,
                                     parent ? parent->devicePixelRatioF() : 1.0));
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName(AppIcons::description(AppIcons::Name::ServerRack));
    column->addWidget(icon);
    column->addSpacing(16);
    auto* title = new QLabel(texts.serversEmpty(), page);
    title->setFont(theme.font(TextRole::TitleMedium));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(8);
    auto* hint = new QLabel(texts.serversEmptyHint(), page);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addStretch(2);
    return page;
}

} // namespace

// Gathers references, not copies, so the container has to outlive the model and also any connect
// or delete still running after the model is gone.
ServerListModelDeps serverListModelDeps(AppContainer& container)
{
    return {.servers = container.core().serverList(),
            .managedServerIds = container.graph().managedServerIds(),
            .ruServerIds = container.graph().ruServerIds(),
            .serverGroups = container.graph().serverGroups(),
            .myServerIds = container.core().myServerIds(),
            .defaultServerId = container.graph().defaultServerId(),
            .vpn = container.graph().vpnController()};
}

ServerListScreen::ServerListScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent)
    : Screen(context, parent), _model(serverListModelDeps(context.container), context.texts)
{
    Q_UNUSED(match);
    setObjectName(QStringLiteral("serverList"));
    const AppLocalizations& texts = context.texts;
    // The list fills a readable column, centred in a wide window.
    auto* page = new ScrollPage(texts.servers(), {.body = ScrollPage::Body::filled}, this);
    AppBar* bar = page->bar();
    bar->addAction(new AccountMenuButton(context, bar));

    _body = new QStackedWidget(this);
    // The order of adding sets the stack's indexes: 0 is the empty state and 1 the list, as
    // showState expects.
    _body->addWidget(serverEmptyState(texts, _body));
    _list = new AppListView(texts.servers(), _body);
    _list->setObjectName(QStringLiteral("serverListView"));
    auto* delegate = new ServerListDelegate(_list);
    _list->setItemDelegate(delegate);
    _rows = new RowListModel<ServerListRow>([](const ServerListRow& row) { return row.key; }, presentServerRow, _list);
    _list->setModel(_rows);
    // Mouse events reach a scroll area's viewport and not the view itself, so the filter has to
    // sit there to see clicks on the trailing icon.
    _list->viewport()->installEventFilter(this);
    _body->addWidget(_list);
    page->column()->addWidget(_body, 1);

    _add = new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::Add), texts.serversAdd(), this);
    _add->setObjectName(QStringLiteral("serverAdd"));
    _add->setAccessibleName(texts.serversAdd());
    // The button is in no layout, so it must be kept above the page by hand; placeAddButton sets
    // its position.
    _add->raise();
    // The click comes long after the constructor has returned, so the lambda asks the screen for
    // its context instead of using the parameter of that name.
    connect(_add, &AppButton::clicked, this,
            [this] { ErrorReporter::runDetached(pushRoute(this->context(), QStringLiteral("/servers/add"))); });
    connect(_list, &AppListView::rowActivated, this, &ServerListScreen::activate);
    connect(_list, &AppListView::contextMenuRequested, this, &ServerListScreen::showMenu);
    connect(&_model, &NotifierBase::changed, this, &ServerListScreen::showState);
    // The model published its first view in its own constructor, before the connection above
    // existed, so it has to be shown explicitly.
    showState();
}

ServerListScreen::~ServerListScreen() = default;

Screen* ServerListScreen::create(const ScreenContext& context, const RouteMatch& match)
{
    return new ServerListScreen(context, match);
}

void ServerListScreen::showState()
{
    const ServerListView& view = _model.state();
    _rows->setRows(serverRowsOf(view));
    _body->setCurrentIndex(view.empty ? 0 : 1);
}

void ServerListScreen::resizeEvent(QResizeEvent* event)
{
    Screen::resizeEvent(event);
    placeAddButton();
}

void ServerListScreen::showEvent(QShowEvent* event)
{
    Screen::showEvent(event);
    placeAddButton();
    _add->setFocus(Qt::OtherFocusReason);
}

// Puts the button in the bottom trailing corner. A button 120 wide in a screen 400 wide gets x =
// 400 - 16 - 120 = 264, and x = 16 when mirrored. It depends on the screen's current size, hence
// the calls on resize and on show.
void ServerListScreen::placeAddButton()
{
    const QSize size = _add->sizeHint();
    const QRect logical(width() - kAddMargin - size.width(), height() - kAddMargin - size.height(), size.width(),
                        size.height());
    _add->setGeometry(QStyle::visualRect(layoutDirection(), rect(), logical));
    _add->raise();
}

// Opens the menu when the left button is released on a tile's trailing icon. Other releases go on
// to the base class, so a managed tile's play icon acts like the rest of its row.
bool ServerListScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = _list->indexAt(mouse->position().toPoint());
        if (index.isValid() && index.data(ServerRowTypeRole).toInt() == int(ServerListRowType::tile) &&
            mouse->button() == Qt::LeftButton) {
            // The delegate works out the icon's place from a style option, so one is filled in
            // with the row's rectangle and direction as for painting.
            QStyleOptionViewItem option;
            option.initFrom(_list);
            option.rect = _list->visualRect(index);
            option.direction = _list->layoutDirection();
            const ListTileGeometry geometry = _list->tileDelegate()->geometryOf(option, index);
            const ServerTileView& tile = _rows->row(index.row()).tile;
            // The icon's area is widened by 8 pixels on each side to be easier to hit: one
            // spanning x 300 to 323 accepts 292 to 331.
            if (tile.trailing == ServerTileView::Trailing::menu &&
                geometry.trailing.adjusted(-8, -8, 8, 8).contains(mouse->position().toPoint())) {
                showMenu(index.row(), _list->viewport()->mapToGlobal(geometry.trailing.bottomLeft()));
                // Swallowing the release keeps the list from also treating it as a tap on the row,
                // which would open the editor.
                return true;
            }
        }
    }
    return Screen::eventFilter(watched, event);
}

void ServerListScreen::activate(int row)
{
    // Headers and the footer are rows too, so the type is checked along with the range.
    if (row < 0 || row >= _rows->rowCount() || _rows->row(row).type != ServerListRowType::tile)
        return;
    const ServerTileView& tile = _rows->row(row).tile;
    if (tile.tap == ServerTileView::Tap::connect)
        connectTo(tile.id);
    else
        edit(tile.id);
}

void ServerListScreen::showMenu(int row, const QPoint& globalPos)
{
    if (row < 0 || row >= _rows->rowCount() || _rows->row(row).type != ServerListRowType::tile)
        return;
    // A copy, because the model can replace the rows while the menu is open. The actions capture
    // the id, not the row number, so they still mean the same server after the list has moved.
    const ServerTileView tile = _rows->row(row).tile;
    if (tile.trailing != ServerTileView::Trailing::menu)
        return;
    const AppLocalizations& texts = context().texts;
    auto* menu = new AppMenu(this);
    menu->setObjectName(QStringLiteral("serverActions"));
    menu->setAccessibleName(texts.serversActions());
    // A new menu is made for each request; without this, closed ones would pile up until the
    // screen is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString id = tile.id;
    menu->addAction(texts.homeConnect(), AppIcons::icon(AppIcons::Name::VpnLock), [this, id] { connectTo(id); });
    menu->addAction(texts.serversEdit(), AppIcons::icon(AppIcons::Name::Edit), [this, id] { edit(id); });
    menu->addAction(texts.serversDelete(), AppIcons::icon(AppIcons::Name::Delete), [this, id] { confirmDelete(id); },
                    {true, true});
    menu->popupAt(globalPos);
}

void ServerListScreen::connectTo(const QString& id)
{
    // The lambda captures nothing and takes its values as parameters. Its closure is gone at the
    // end of this statement, so captures would dangle after the first suspension, while parameters
    // live on in the coroutine's frame.
    ErrorReporter::runDetached([](QPointer<ServerListScreen> self, QString id) -> QCoro::Task<void> {
        // Fetched before the wait, as the screen may not exist after it. The message is then shown
        // only if the screen is still there, and success shows none.
        SnackBarHost& snacks = self->context().snackBars;
        auto connecting = self->_model.connectTo(id);
        const std::optional<QString> snack = co_await std::move(connecting);
        if (self && snack)
            snacks.showMessage(*snack);
    }(this, id));
}

void ServerListScreen::edit(const QString& id)
{
    // Encoding keeps the id within one path segment: "a/b" becomes "a%2Fb".
    ErrorReporter::runDetached(pushRoute(context(), kEditPrefix + QString::fromUtf8(QUrl::toPercentEncoding(id))));
}

void ServerListScreen::confirmDelete(const QString& id)
{
    const ScreenContext& screen = context();
    QPointer<ServerListScreen> self(this);
    // Captures are fine in this coroutine because deleteServer holds its own copy of the lambda
    // until the answer is in. The context reference belongs to the screen, so it is read only
    // after the check that the screen still exists.
    auto confirm = [self, &screen](QString title) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        auto asking =
            ConfirmDialog::ask(self, {title, QString(), screen.texts.serversCancel(), screen.texts.serversDelete()},
                               ConfirmDialog::Kind::Destructive);
        co_return co_await std::move(asking);
    };
    ErrorReporter::runDetached(_model.deleteServer(id, confirm));
}

// Follows the order on screen and skips managed servers, which have no menu. An empty answer means
// that no tile qualifies.
QString ServerListScreen::firstMenuTile() const
{
    for (const ServerListRow& row : _rows->rows()) {
        if (row.type == ServerListRowType::tile && row.tile.trailing == ServerTileView::Trailing::menu)
            return row.tile.id;
    }
    return QString();
}

// These are the names that open() handles; the two have to be kept in step.
QStringList ServerListScreen::openNames() const
{
    return {QStringLiteral("actions"), QStringLiteral("delete")};
}

// Opens the named overlay for the first tile that has a menu. It answers false for an unknown
// name, or when there is no such tile.
bool ServerListScreen::open(const QString& name)
{
    const QString id = firstMenuTile();
    if (id.isEmpty())
        return false;
    if (name == QLatin1String("actions")) {
        const int row = _rows->indexOfKey(QStringLiteral("tile:") + id);
        QStyleOptionViewItem option;
        option.initFrom(_list);
        // The geometry is rebuilt as in eventFilter, so the menu appears where a click on the icon
        // would put it.
        option.rect = _list->visualRect(_rows->index(row));
        option.direction = _list->layoutDirection();
        const QRect trailing = _list->tileDelegate()->geometryOf(option, _rows->index(row)).trailing;
        showMenu(row, _list->viewport()->mapToGlobal(trailing.bottomLeft()));
        return true;
    }
    if (name == QLatin1String("delete")) {
        // The dialog is opened directly instead of through confirmDelete, so its answer isn't
        // handed to deleteServer here.
        auto* dialog = new ConfirmDialog(
            this, {_model.deleteTitle(id), QString(), context().texts.serversCancel(), context().texts.serversDelete()},
            ConfirmDialog::Kind::Destructive);
        dialog->open();
        return true;
    }
    return false;
}

} // namespace orbvane
