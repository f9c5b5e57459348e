#pragma once

#include "core/util/value_notifier.h"
#include "features/widgets/app_icons.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace orbvane {

class DefaultServerNotifier;
class ManagedServerIdsNotifier;
class MyServerIdsNotifier;
class RuServerIdsNotifier;
class ServerGroupsNotifier;
class ServersNotifier;
class VpnController;

// One server row of the list.
struct ServerTileView {
    enum class Trailing { play, menu };
    enum class Tap { connect, edit };

    QString id;
    QString title;
    QString subtitle;
    AppIcons::Name icon = AppIcons::Name::ServerRack;
    // What the icon stands for: "house", "verified" or the kind's label in
    // lower case.
    QString iconWord;
    Trailing trailing = Trailing::menu;
    Tap tap = Tap::edit;

    friend bool operator==(const ServerTileView&, const ServerTileView&) = default;
};

// A user's server group inside the foreign section.
struct ServerGroupView {
    QString name;
    int count = 0;
    QList<ServerTileView> tiles;

    friend bool operator==(const ServerGroupView&, const ServerGroupView&) = default;
};

// A section of the list: its heading with the count, its ungrouped tiles,
// then its groups.
struct ServerSectionView {
    enum class Accent { primary, russian };

    QString title;
    int count = 0;
    Accent accent = Accent::primary;
    QList<ServerTileView> tiles;
    QList<ServerGroupView> groups;

    friend bool operator==(const ServerSectionView&, const ServerSectionView&) = default;
};

// What the server list page shows.
struct ServerListView {
    bool empty = true;
    QList<ServerSectionView> sections;

    friend bool operator==(const ServerListView&, const ServerListView&) = default;
};

// What the server list's model reads and drives.
struct ServerListModelDeps {
    ServersNotifier& servers;
    ManagedServerIdsNotifier& managedServerIds;
    RuServerIdsNotifier& ruServerIds;
    ServerGroupsNotifier& serverGroups;
    MyServerIdsNotifier& myServerIds;
    DefaultServerNotifier& defaultServerId;
    VpnController& vpn;
};

// The logic of the server list: every stored server in stored order, split
// into the foreign section (ungrouped servers first, then the user's groups
// by name in code-unit order) and the Russian section, rebuilt whenever the
// servers or the managed, Russian, group or own-server records change. Its
// intents connect to a server and delete one. Lives on the event loop.
class ServerListModel : public ValueNotifier<ServerListView> {
public:
    using View = ServerListView;
    // Asks the user to confirm TITLE; true only for an explicit yes.
    using Confirm = std::function<QCoro::Task<bool>(QString title)>;

    ServerListModel(ServerListModelDeps deps, AppLocalizations texts, QObject* parent = nullptr);

    // The tile of ID as shown now, or none.
    std::optional<ServerTileView> tile(const QString& id) const;
    // The delete confirmation's title for ID.
    QString deleteTitle(const QString& id) const;

    // Makes ID the default server, notes the manual pick and connects with
    // a fresh configuration. Answers the snack bar's text for a failure,
    // none on success.
    QCoro::Task<std::optional<QString>> connectTo(QString id);
    // Removes ID's server record (nothing else) after CONFIRM said yes;
    // answers whether it did.
    QCoro::Task<bool> deleteServer(QString id, Confirm confirm);

private:
    void rebuild();

    ServerListModelDeps _deps;
    AppLocalizations _texts;
};

} // namespace orbvane
