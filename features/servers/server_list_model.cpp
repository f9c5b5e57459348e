/*
 * Builds the server list's view from the stored servers and the records that mark them, and runs
 * the connect and delete actions. A change in any of the five listened sources calls rebuild,
 * which splits the servers in two, turns them into tiles and publishes a whole new view; tile()
 * and deleteTitle() read that published view. The actions are coroutines that can outlast the
 * model, so they take what they need from it before they first suspend.
 */
#include "features/servers/server_list_model.h"

#include "core/routing/default_server_notifier.h"
#include "core/routing/managed_server_ids_notifier.h"
#include "core/routing/my_server_ids_notifier.h"
#include "core/routing/ru_server_ids_notifier.h"
#include "core/routing/server_groups_notifier.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_controller.h"
#include "core/vpn/vpn_owned_by_other_account.h"
#include "features/servers/server_kind_look.h"
#include "features/widgets/file_name_text.h"

#include <QMap>
#include <QPointer>

#include <algorithm>

namespace orbvane {
namespace {

const QString kTileSeparator = QStringLiteral(" • ");

// One rebuild's copy of the marks, so that its tiles are all judged by the same records.
struct ServerMarks {
    QSet<QString> managed;
    QSet<QString> russian;
    QMap<QString, QString> groups;
    QStringList mine;
};

ServerTileView serverTileOf(const Server& server, const ServerMarks& marks, const AppLocalizations& texts)
{
    const QString& id = serverId(server);
    const bool managed = marks.managed.contains(id);
    const bool own = marks.mine.contains(id);
    const ServerKindLook look = serverKindLook(server);
    ServerTileView tile;
    tile.id = id;
    tile.title = serverName(server);
    // The icon and the behaviour are decided apart. A server that is both own and managed gets the
    // house icon here, but the preset subtitle and tap-to-connect below.
    if (own) {
        tile.icon = AppIcons::Name::House;
        tile.iconWord = QStringLiteral("house");
    } else if (managed) {
        tile.icon = AppIcons::Name::Verified;
        tile.iconWord = QStringLiteral("verified");
    } else {
        tile.icon = look.icon;
        tile.iconWord = look.label.toLower();
    }
    if (managed) {
        tile.subtitle = texts.serversPreset();
        tile.trailing = ServerTileView::Trailing::play;
        tile.tap = ServerTileView::Tap::connect;
    } else {
        // For example "host:443 • VLESS", with the badge as a third part for an own server.
        // Trailing and tap keep their defaults, menu and edit.
        tile.subtitle = serverAddress(server) + QLatin1Char(':') + QString::number(serverPort(server)) +
                        kTileSeparator + look.label;
        if (own)
            tile.subtitle += kTileSeparator + texts.myServerBadge();
    }
    return tile;
}

ServerSectionView foreignSectionOf(const QList<const Server*>& servers, const ServerMarks& marks,
                                   const AppLocalizations& texts)
{
    ServerSectionView section;
    section.title = texts.serversForeignSection();
    section.count = int(servers.size());
    // QMap keeps its keys in QString's order: code-unit order.
    QMap<QString, QList<ServerTileView>> grouped;
    for (const Server* server : servers) {
        // A server without a record yields an empty name and stays ungrouped, as does one whose
        // name is only spaces. Trimming also puts " Work" and "Work" in one group.
        const QString group = marks.groups.value(serverId(*server)).trimmed();
        if (group.isEmpty())
            section.tiles.append(serverTileOf(*server, marks, texts));
        else
            grouped[group].append(serverTileOf(*server, marks, texts));
    }
    for (auto it = grouped.cbegin(); it != grouped.cend(); ++it)
        section.groups.append({it.key(), int(it.value().size()), it.value()});
    return section;
}

// Group records aren't consulted here: a Russian server that has a group still shows as a plain
// tile.
ServerSectionView russianSectionOf(const QList<const Server*>& servers, const ServerMarks& marks,
                                   const AppLocalizations& texts)
{
    ServerSectionView section;
    section.title = texts.serversRussianSection();
    section.count = int(servers.size());
    section.accent = ServerSectionView::Accent::russian;
    for (const Server* server : servers)
        section.tiles.append(serverTileOf(*server, marks, texts));
    return section;
}

} // namespace

ServerListModel::ServerListModel(ServerListModelDeps deps, AppLocalizations texts, QObject* parent)
    : ValueNotifier(View(), parent), _deps(deps), _texts(std::move(texts))
{
    for (NotifierBase* source : std::initializer_list<NotifierBase*>{
             &_deps.servers, &_deps.managedServerIds, &_deps.ruServerIds, &_deps.serverGroups, &_deps.myServerIds})
        connect(source, &NotifierBase::changed, this, &ServerListModel::rebuild);
    // The base starts with an empty view, so the first real one has to be built here without
    // waiting for a change.
    rebuild();
}

void ServerListModel::rebuild()
{
    const ServerList& servers = _deps.servers.state();
    const ServerMarks marks{_deps.managedServerIds.state(), _deps.ruServerIds.state(), _deps.serverGroups.state(),
                            _deps.myServerIds.state()};
    // These pointers lead into the notifier's own list. They are used only within this call, and
    // the view holds copies, so a later change of the servers can't leave it dangling.
    QList<const Server*> foreign;
    QList<const Server*> russian;
    for (const Server& server : servers)
        (marks.russian.contains(serverId(server)) ? russian : foreign).append(&server);
    View view;
    view.empty = servers.isEmpty();
    if (!foreign.isEmpty())
        view.sections.append(foreignSectionOf(foreign, marks, _texts));
    if (!russian.isEmpty())
        view.sections.append(russianSectionOf(russian, marks, _texts));
    publish(std::move(view));
}

std::optional<ServerTileView> ServerListModel::tile(const QString& id) const
{
    for (const ServerSectionView& section : state().sections) {
        for (const ServerTileView& tile : section.tiles) {
            if (tile.id == id)
                return tile;
        }
        for (const ServerGroupView& group : section.groups) {
            for (const ServerTileView& tile : group.tiles) {
                if (tile.id == id)
                    return tile;
            }
        }
    }
    return std::nullopt;
}

QString ServerListModel::deleteTitle(const QString& id) const
{
    // An id that is no longer in the view is shown itself in place of a title.
    const auto shown = tile(id);
    return _texts.serversDeleteConfirm(FileNameText::isolated(shown ? shown->title : id));
}

QCoro::Task<std::optional<QString>> ServerListModel::connectTo(QString id)
{
    // What the deps name outlives every page; the model may not.
    const ServerListModelDeps deps = _deps;
    const AppLocalizations texts = _texts;
    // The id isn't passed to connect(), so the stored default has to be set first. An exception
    // from storing is outside the try and reaches the caller instead of becoming snack bar text.
    auto storing = deps.defaultServerId.set(id);
    co_await std::move(storing);
    VpnController& controller = deps.vpn;
    controller.notifyManualServerPick();
    try {
        VpnController::ConnectOptions options;
        options.freshConfig = true;
        auto connecting = controller.connect(options);
        co_await std::move(connecting);
    } catch (const VpnOwnedByOtherAccount&) {
        // The specific handler stands first so that the general one can't take its case.
        co_return texts.homeVpnBusyOtherAccount();
    } catch (const std::exception&) {
        co_return texts.serversConnectFailed();
    }
    co_return std::nullopt;
}

QCoro::Task<bool> ServerListModel::deleteServer(QString id, Confirm confirm)
{
    // Taken before the question is asked, since the page and this model may be gone by the time of
    // the answer. The confirm parameter lives in this coroutine's frame, which also keeps a
    // lambda's captures alive while it waits.
    ServersNotifier& servers = _deps.servers;
    auto asking = confirm(deleteTitle(id));
    if (!co_await std::move(asking))
        co_return false;
    auto removing = servers.remove(id);
    co_await std::move(removing);
    co_return true;
}

} // namespace orbvane
