/*
 * Builds the my-server page's view and carries out the page's actions. The constructor connects
 * the services' notifiers to rebuild(), which makes a whole new view from their current states and
 * the page's own fields and publishes it; an action therefore changes a service and lets the
 * notifiers bring the result back. State held only by the page, such as the width, the picked
 * target or the expanded tiles, has no notifier, so the code that changes it calls rebuild()
 * itself. Actions are coroutines and the page may close while one is suspended: what they need
 * later is copied beforehand, and a QPointer is checked before members are used again.
 */
#include "features/myserver/my_server_page_model.h"

#include "core/diagnostics/error_reporter.h"
#include "core/models/server.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/home_lan_probes_notifier.h"
#include "core/routing/home_lan_subnets_notifier.h"
#include "core/routing/home_route_server_id_notifier.h"
#include "core/routing/internet_route_server_ids_notifier.h"
#include "core/routing/my_server_ids_notifier.h"
#include "core/selfserver/home_lan.h"
#include "core/selfserver/own_server_values.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/util/format_error.h"
#include "core/vpn/server_ids.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_controller.h"
#include "core/vpn/vpn_no_servers_in_scope.h"
#include "core/vpn/vpn_owned_by_other_account.h"
#include "core/vpn/vpn_status_notifier.h"
#include "features/myserver/manual_server_dialog_model.h"
#include "features/myserver/my_server_preference_keys.h"
#include "features/myserver/my_server_rules.h"
#include "features/myserver/vless_server_port.h"
#include "features/screens/platform.h"
#include "features/widgets/file_name_text.h"

#include <QPointer>

namespace orbvane {
namespace {

// The paste field shows a link whole, or the start of a configuration.
constexpr int kPasteFieldLines = 3;

QString serverAddressText(const Server& server)
{
    return serverAddress(server) + QLatin1Char(':') + QString::number(serverPort(server));
}

QString entryForServer(const ServerIdEntries& entries, const QString& id)
{
    // The first match wins. The empty result stands both for no entry and for an empty one, and
    // the callers treat the two alike.
    for (const auto& entry : entries) {
        if (entry.first == id)
            return entry.second;
    }
    return {};
}

// A coroutine of its own, so that the group setters, which are plain functions, can start the
// write without waiting for it. It holds the store by reference, so the store must outlive the
// write.
QCoro::Task<void> writeGroupFlag(PreferenceStore& store, PreferenceKey<bool> key, bool value)
{
    auto storing = store.setValue(key, value);
    co_await std::move(storing);
}

// A form of one field; CHECK refuses what it returns false for with the
// field's hint.
FormPrompt oneFieldPrompt(QString name, QString title, FormField field, QString save,
                          std::function<bool(const QString&)> accepts = {})
{
    FormPrompt prompt;
    prompt.name = std::move(name);
    prompt.title = std::move(title);
    prompt.save = std::move(save);
    // Copied before the field is moved into the prompt, because the check below needs the hint
    // too.
    const QString hint = field.hint;
    prompt.fields = {std::move(field)};
    if (accepts) {
        // The check owns copies of the predicate and the hint, so it works after this function has
        // returned. value(0) gives an empty string for an empty list, where an index would be out
        // of range.
        prompt.check = [accepts, hint](const QStringList& values) -> std::optional<FormRefusal> {
            if (accepts(values.value(0)))
                return std::nullopt;
            return FormRefusal{0, hint};
        };
    }
    return prompt;
}

} // namespace

// The dialogs are shared, not owned alone, so an action that is still waiting for an answer can
// keep them alive after the page is gone.
MyServerPageModel::MyServerPageModel(MyServerPageModelDeps deps, AppLocalizations texts,
                                     std::shared_ptr<MyServerQuestions> dialogs, QObject* parent)
    : ValueNotifier<MyServerPageView>(MyServerPageView(), parent), _deps(deps), _texts(std::move(texts)),
      _dialogs(std::move(dialogs))
{
    PreferenceStore& store = _deps.preferences;
    // Read from the store only here; afterwards the members are what the view shows, and the
    // setters write them back.
    _openClient = store.value(prefkeys::kMyServerOpenClient);
    _openVless = store.value(prefkeys::kMyServerOpenVless);
    // The port names the notifiers behind its own state, and the page adds those it reads
    // directly. A value the view starts to use needs its notifier in this list, or the page will
    // not follow its changes.
    QList<NotifierBase*> watched = _deps.vlessServer.watched();
    watched << &_deps.serverList << &_deps.myServerIds << &_deps.defaultServerId << &_deps.homeRouteServerId
            << &_deps.internetRouteServerIds << &_deps.homeLanSubnets << &_deps.homeLanProbes << &_deps.vpnStatus;
    for (NotifierBase* notifier : watched)
        connect(notifier, &NotifierBase::changed, this, &MyServerPageModel::rebuild);
    // The connections react only to later changes, so the first view is published here.
    rebuild();
}

void MyServerPageModel::firstFrameShown()
{
    if (_refreshed)
        return;
    // Set before the refresh starts, so a further call returns early even while the first refresh
    // is still running. The refresh happens once per model.
    _refreshed = true;
    ErrorReporter::runDetached(_deps.vlessServer.refresh());
}

void MyServerPageModel::setAvailableWidth(int width)
{
    // The width only decides where the tile actions and the connect row's parts go, so an
    // unchanged width needs no new view.
    if (_width == width)
        return;
    _width = width;
    rebuild();
}

void MyServerPageModel::setClientOpen(bool open)
{
    // The member changes first and the write is not awaited, so the group opens at once whatever
    // the store does.
    _openClient = open;
    ErrorReporter::runDetached(writeGroupFlag(_deps.preferences, prefkeys::kMyServerOpenClient, open));
    rebuild();
}

void MyServerPageModel::setVlessOpen(bool open)
{
    _openVless = open;
    ErrorReporter::runDetached(writeGroupFlag(_deps.preferences, prefkeys::kMyServerOpenVless, open));
    rebuild();
}

// --- building the view ------------------------------------------------------------

void MyServerPageModel::rebuild()
{
    // Starts from an empty view each time, so nothing is left over from an earlier state: once the
    // last own server is gone, the tiles and the connect row are simply not filled in.
    MyServerPageView view;
    view.openClient = _openClient;
    view.openVless = _openVless;
    fillServerCards(view);
    fillClient(view);
    publish(std::move(view));
}

void MyServerPageModel::fillServerCards(MyServerPageView& view) const
{
    const SelfServerState& state = _deps.vlessServer.state();
    view.power = OwnServerPowerView::of(state, _texts);

    // A missing host and an empty one look the same on the page: both show the placeholder.
    const QString host = state.externalHost.value_or(QString());
    view.access.host = host.isEmpty() ? noValueText() : host;
    // Carrier NAT is tested first and so outranks the port mapping: with upnp.ok true behind such
    // a NAT the card still shows the error. A failed mapping alone is only a muted note.
    if (state.behindCgnat()) {
        view.access.line = catalogueText(_texts, "myServerCgnat");
        view.access.colour = StatusRole::error;
        view.access.icon = MyServerAccessView::Icon::error;
    } else if (state.upnp.ok) {
        view.access.line = catalogueText(_texts, "myServerUpnpOk");
        view.access.colour = StatusRole::primary;
        view.access.icon = MyServerAccessView::Icon::check;
    } else {
        view.access.line = catalogueText(_texts, "myServerUpnpFail");
        view.access.colour = StatusRole::muted;
        view.access.icon = MyServerAccessView::Icon::info;
    }
    view.access.recheckEnabled = !state.busy;

    // No link brings the explaining text and disables the buttons, so the card's three values
    // always agree.
    view.link.link = _deps.vlessServer.currentLink();
    if (!view.link.link)
        view.link.empty = catalogueText(_texts, "myServerLinkEmpty");
    view.link.buttonsEnabled = view.link.link.has_value();
    const SelfServerParams& params = state.params;
    // Until the parameters are complete no rows are set, while the settings further down are
    // filled in either case.
    if (params.isComplete()) {
        // The last member is false for the placeholder, which tells an unknown host's row from
        // rows that hold a real value.
        const auto row = [](ShownText label, const QString& value) {
            return MyServerParamRow{std::move(label), value, value != noValueText()};
        };
        QList<MyServerParamRow> rows{
            row(catalogueText(_texts, "myServerFieldAddress"), view.access.host),
            row(catalogueText(_texts, "myServerPort"), QString::number(params.port)),
            row(catalogueText(_texts, "myServerFieldUuid"), params.uuid),
            row(catalogueText(_texts, "myServerFieldPbk"), params.publicKey),
        };
        // The short id may be empty even in complete parameters; its row is then left out rather
        // than shown blank.
        if (!params.shortId.isEmpty())
            rows.append(row(catalogueText(_texts, "myServerFieldSid"), params.shortId));
        rows.append(row(catalogueText(_texts, "myServerDecoy"), params.decoy));
        view.link.details = rows;
    }

    view.settings.port = QString::number(params.port);
    view.settings.decoy = params.decoy;
    view.settings.autostart = _deps.vlessServer.autostart();
    view.settings.allowLan = params.allowLan;
    view.settings.lanSubnet = params.lanSubnet.isEmpty() ? noValueText() : params.lanSubnet;
}

// Joins the marked ids with the server list, in the list's order. Marks c, a, x with servers a, b,
// c give a, c: a mark whose server no longer exists is dropped.
QStringList MyServerPageModel::ownServerIds() const
{
    const QStringList marked = _deps.myServerIds.state();
    QStringList ids;
    for (const Server& server : _deps.serverList.state()) {
        if (marked.contains(serverId(server)))
            ids.append(serverId(server));
    }
    return ids;
}

bool MyServerPageModel::vpnUp() const
{
    return VpnStatusNotifier::isUp(_deps.vpnStatus.state());
}

void MyServerPageModel::fillClient(MyServerPageView& view) const
{
    // The states are read once before the loop, so all tiles and the connect row are built from
    // the same values.
    const QStringList ownIds = ownServerIds();
    const std::optional<QString> defaultId = _deps.defaultServerId.state();
    const std::optional<QString> homeRoute = _deps.homeRouteServerId.state();
    const QStringList internetIds = _deps.internetRouteServerIds.state();
    const ServerIdEntries subnets = _deps.homeLanSubnets.state();
    const QString exitName = currentExitName();

    view.clientEmpty = ownIds.isEmpty();
    for (const Server& server : _deps.serverList.state()) {
        const QString& id = serverId(server);
        if (!ownIds.contains(id))
            continue;
        MyServerTileView tile;
        tile.id = id;
        tile.title = serverName(server);
        tile.subtitle = serverAddressText(server);
        // An unset default compares unequal to any id, so no tile is marked then.
        tile.isDefault = defaultId == id;
        tile.expanded = _expandedServers.contains(id);
        // A width equal to the limit still keeps the actions inline.
        tile.actionsBelow = _width < kTileActionsInlineWidth;
        const QString subnet = entryForServer(subnets, id);
        tile.subnet = subnet.isEmpty() ? noValueText() : subnet;
        // One own server without a subnet is enough to show the help, and later tiles cannot
        // switch it off again.
        view.lanHelp = view.lanHelp || subnet.isEmpty();
        tile.internetVia = internetIds.contains(id);
        // The tile of the server holding the home route names the current exit in its description;
        // the others get the general text.
        tile.internetDescription =
            homeRoute == id ? _texts.myServerInternetElsewhere(exitName) : _texts.myServerInternetViaDesc();
        if (!tile.internetVia)
            tile.exitRow = exitName;
        view.tiles.append(tile);
    }
    // Leaves the connect row unset, which pressConnect takes as nothing to do.
    if (ownIds.isEmpty())
        return;

    MyServerConnectRowView row;
    row.target = connectTarget(_target, homeRoute, defaultId, ownIds);
    // Up alone is not enough: the target must be a listed own server and also the home route or
    // the default. With the VPN up, a as the default and no home route, a target of b is not
    // active, so the button offers to connect to b instead of disconnecting.
    row.active = vpnUp() && ownIds.contains(row.target) && (row.target == homeRoute || row.target == defaultId);
    const bool without = row.target == QLatin1String(kWithoutOwnServer);
    row.button = catalogueText(_texts, row.active ? "homeDisconnect" : without ? "homeConnect" : "myServerConnect");
    // The choice without an own server comes first. The rest reuse the finished tiles, so names
    // and addresses match those shown below the row.
    row.items.append({QString::fromLatin1(kWithoutOwnServer), _texts.myServerWithoutOwnServer(), QString()});
    for (const MyServerTileView& tile : std::as_const(view.tiles))
        row.items.append({tile.id, tile.title, tile.subtitle});
    row.sideBySide = _width >= kConnectRowSideBySideWidth;
    row.enabled = !_applying;
    view.connectRow = row;
}

// Empty when the id is not in the list; the caller picks the text to show instead.
QString MyServerPageModel::serverNameOf(const QString& id) const
{
    for (const Server& server : _deps.serverList.state()) {
        if (serverId(server) == id)
            return serverName(server);
    }
    return {};
}

QString MyServerPageModel::currentExitName() const
{
    const std::optional<QString> defaultId = _deps.defaultServerId.state();
    // The direct exit is tested first because its id names no listed server. No default, an
    // automatic or group id, and an id whose server has since been removed all end in the
    // automatic text.
    if (defaultId == QLatin1String(kDirectServerId))
        return _texts.myServerExitDirect();
    if (!defaultId || isAutoOrGroupServerId(defaultId))
        return _texts.homeServerAuto();
    const QString name = serverNameOf(*defaultId);
    return name.isEmpty() ? _texts.homeServerAuto() : name;
}

// --- this computer's VLESS server -------------------------------------------------

QCoro::Task<void> MyServerPageModel::pressPower()
{
    // Only a running server is stopped; in any other state, failed included, the press starts it.
    // An AppError from stop() ends here, while one from start() goes on to the caller.
    if (_deps.vlessServer.state().run == SelfServerRunState::running) {
        try {
            auto stopping = _deps.vlessServer.stop();
            co_await std::move(stopping);
        } catch (const AppError&) {
            // The power card shows the state the stop left.
        }
        co_return;
    }
    auto starting = _deps.vlessServer.start();
    co_await std::move(starting);
}

QCoro::Task<void> MyServerPageModel::recheck()
{
    auto checking = _deps.vlessServer.recheck();
    co_await std::move(checking);
}

QCoro::Task<void> MyServerPageModel::editHost()
{
    // Both are taken before the dialog opens, since this object may be gone when the answer
    // arrives. The shared pointer also keeps the dialogs alive until then.
    std::shared_ptr<MyServerQuestions> dialogs = _dialogs;
    VlessServerPort& server = _deps.vlessServer;
    auto asking = dialogs->askForm(
        oneFieldPrompt(QStringLiteral("myServerHostDialog"), _texts.myServerManualHost(),
                       {QStringLiteral("myServerHostField"), _texts.myServerManualHost(),
                        _deps.vlessServer.state().externalHost.value_or(QString()), _texts.myServerManualHostHint()},
                       _texts.serversSave(), [](const QString& text) {
                           // It goes into share links and device texts as it stands.
                           const QString host = text.trimmed();
                           // An empty field is accepted, so the user can submit no host at all.
                           // That differs from cancelling, which returns no values and changes
                           // nothing.
                           return host.isEmpty() || isHostNameOrAddress(host);
                       }));
    const std::optional<QStringList> values = co_await std::move(asking);
    if (!values)
        co_return;
    auto setting = server.setManualHost(values->value(0));
    co_await std::move(setting);
}

void MyServerPageModel::copy(const QString& text)
{
    _deps.platform.setClipboardText(text);
    _dialogs->showSnack(_texts.myServerCopied(), true);
}

QCoro::Task<void> MyServerPageModel::showLinkQr()
{
    // Read once, so the code shown is for the link that was current at the press. Without a link
    // no dialog opens.
    const std::optional<QString> link = _deps.vlessServer.currentLink();
    if (!link)
        co_return;
    std::shared_ptr<MyServerQuestions> dialogs = _dialogs;
    auto showing = dialogs->showQr(*link, _texts.myServerQrHint(), _texts.myServerTitle());
    co_await std::move(showing);
}

QCoro::Task<void> MyServerPageModel::connectToThisServer()
{
    std::shared_ptr<MyServerQuestions> dialogs = _dialogs;
    const AppLocalizations texts = _texts;
    try {
        auto connecting = _deps.vlessServer.connectToThisServer();
        // The other-account case has to be caught before std::exception, because the first
        // matching handler wins and the general message would hide the particular one.
        co_await std::move(connecting);
    } catch (const VpnOwnedByOtherAccount&) {
        dialogs->showSnack(texts.homeVpnBusyOtherAccount(), false);
    } catch (const std::exception&) {
        dialogs->showSnack(texts.myServerConnectFailed(), false);
    }
}

FormPrompt MyServerPageModel::portPrompt() const
{
    // Prefilled with the port in use. The check and editPort both go through parsePort, so what
    // the dialog accepts is what editPort can read.
    FormField field{QStringLiteral("myServerPortField"), _texts.myServerPort(),
                    QString::number(_deps.vlessServer.state().params.port), _texts.myServerPortHint(), true};
    return oneFieldPrompt(QStringLiteral("myServerPortDialog"), _texts.myServerPort(), std::move(field),
                          _texts.serversSave(), [](const QString& text) { return parsePort(text).has_value(); });
}

QCoro::Task<void> MyServerPageModel::editPort()
{
    std::shared_ptr<MyServerQuestions> dialogs = _dialogs;
    VlessServerPort& server = _deps.vlessServer;
    auto asking = dialogs->askForm(portPrompt());
    const std::optional<QStringList> values = co_await std::move(asking);
    if (!values)
        co_return;
    const std::optional<int> port = parsePort(values->value(0));
    if (!port)
        co_return;
    // The parameters are read after the dialog has closed, so a change made elsewhere while it was
    // open is kept and only the port is replaced.
    SelfServerParams params = server.state().params;
    params.port = *port;
    auto updating = server.updateParams(params);
    co_await std::move(updating);
}

QCoro::Task<void> MyServerPageModel::setAutostart(bool on)
{
    auto setting = _deps.vlessServer.setAutostart(on);
    co_await std::move(setting);
}

QCoro::Task<void> MyServerPageModel::setAllowLan(bool allow)
{
    // updateParams takes the whole set, so the current one is copied and a single flag changed in
    // it.
    SelfServerParams params = _deps.vlessServer.state().params;
    params.allowLan = allow;
    auto updating = _deps.vlessServer.updateParams(params);
    co_await std::move(updating);
}

QCoro::Task<void> MyServerPageModel::regenerateKeys()
{
    std::shared_ptr<MyServerQuestions> dialogs = _dialogs;
    VlessServerPort& server = _deps.vlessServer;
    auto asking =
        dialogs->confirm({_texts.myServerRegenKeys(), _texts.myServerRegenConfirm(), _texts.myServerOk(), false});
    // A declined question returns before the server is touched, so the existing keys stay in use.
    if (!co_await std::move(asking))
        co_return;
    auto regenerating = server.regenerateKeys();
    co_await std::move(regenerating);
}

// --- the connect row ---------------------------------------------------------------

QCoro::Task<void> MyServerPageModel::selectTarget(std::optional<QString> value)
{
    if (!value)
        co_return;
    // Picking an own server is only remembered here, and connecting waits for the button. Picking
    // none is applied at once, and _applying keeps the row disabled and pressConnect idle until it
    // has finished.
    const bool without = *value == QLatin1String(kWithoutOwnServer);
    _target = value;
    _applying = without;
    rebuild();
    if (!without)
        co_return;
    QPointer<MyServerPageModel> self(this);
    std::shared_ptr<MyServerQuestions> dialogs = _dialogs;
    const QString failed = _texts.serversConnectFailed();
    bool ok = true;
    try {
        auto applying = applyWithoutOwnServer();
        co_await std::move(applying);
    } catch (const std::exception&) {
        // Only noted here, because the members may be used only after the check for a closed page
        // below.
        ok = false;
    }
    if (!self)
        co_return;
    // The pick has done its work, so the row goes back to following the stored default and home
    // route. After a failure it thus shows what is really set rather than what was asked for.
    _target.reset();
    if (!ok)
        dialogs->showSnack(failed, false);
    _applying = false;
    rebuild();
}

QCoro::Task<void> MyServerPageModel::applyWithoutOwnServer()
{
    // The services from here: the page may close while this runs.
    const MyServerPageModelDeps deps = _deps;
    VlessServerPort& server = deps.vlessServer;
    RoutingRepository& routing = deps.routing;
    // A connection is ended only when it is up and its owner slot is empty or holds this client's
    // id. One that belongs to another client is left running, and the steps below still go ahead.
    const std::optional<QString> owner = routing.getVpnOwnerSlot();
    if (vpnUp() && (!owner || *owner == routing.getOrCreateClientId())) {
        auto disconnecting = deps.vpn.disconnect();
        co_await std::move(disconnecting);
    }
    // The default is changed before the home route is cleared, each step awaited. If one throws,
    // those after it are skipped and the exception reaches selectTarget or
    // connectWithoutOwnServer, which tell the user.
    auto setting = deps.defaultServerId.set(QString::fromLatin1(kWithoutOwnServer));
    co_await std::move(setting);
    auto clearing = server.clearHomeRoute();
    co_await std::move(clearing);
    // Told last, when both the default and the home route have their new values.
    deps.vpn.notifyManualServerPick();
}

QCoro::Task<void> MyServerPageModel::pressConnect()
{
    if (!state().connectRow || _applying)
        co_return;
    // A copy, because a rebuild during the awaits below can replace the published view. The press
    // acts on the row the user saw.
    const MyServerConnectRowView row = *state().connectRow;
    if (row.active) {
        auto disconnecting = disconnectOwnServer(row.target);
        co_await std::move(disconnecting);
    } else if (row.target == QLatin1String(kWithoutOwnServer)) {
        auto connecting = connectWithoutOwnServer();
        co_await std::move(connecting);
    } else {
        auto connecting = connectSaved(row.target);
        co_await std::move(connecting);
    }
}

// Throws the stored exception again just to choose the text by its type, from the particular to
// the general. It uses members, so a caller must know that the page still exists.
void MyServerPageModel::showConnectFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const VpnOwnedByOtherAccount&) {
        _dialogs->showSnack(_texts.homeVpnBusyOtherAccount(), false);
    } catch (const VpnNoServersInScope&) {
        _dialogs->showSnack(_texts.homeVpnNoServersInScope(), false);
    } catch (...) {
        _dialogs->showSnack(_texts.serversConnectFailed(), false);
    }
}

QCoro::Task<void> MyServerPageModel::connectWithoutOwnServer()
{
    QPointer<MyServerPageModel> self(this);
    VpnController& vpn = _deps.vpn;
    // Kept in a variable because co_await is not allowed inside a catch handler, and the clean-up
    // after a failure has to be awaited.
    std::exception_ptr failure;
    try {
        // The own server is let go first, so that the connect that follows already uses the new
        // default.
        auto applying = applyWithoutOwnServer();
        co_await std::move(applying);
        auto connecting = vpn.connect(VpnController::ConnectOptions{.freshConfig = false});
        co_await std::move(connecting);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // A connection held by another account is not this page's to end, so the disconnect below is
    // left out in that case. After any other failure it takes down what the attempt may have left.
    bool otherAccount = false;
    try {
        std::rethrow_exception(failure);
    } catch (const VpnOwnedByOtherAccount&) {
        otherAccount = true;
    } catch (...) {
    }
    if (!otherAccount) {
        try {
            auto disconnecting = vpn.disconnect();
            co_await std::move(disconnecting);
        } catch (const std::exception&) {
            // The connect's failure is the one to tell.
        }
    }
    // When the page has closed meanwhile the failure is not shown, since showConnectFailure works
    // on its members.
    if (self)
        showConnectFailure(failure);
}

QCoro::Task<void> MyServerPageModel::connectSaved(QString id)
{
    // Copied before the await, so the outcome can still be told when the page has closed by then.
    std::shared_ptr<MyServerQuestions> dialogs = _dialogs;
    const AppLocalizations texts = _texts;
    try {
        auto connecting = _deps.vlessServer.connectToSaved(id);
        co_await std::move(connecting);
    } catch (const VpnOwnedByOtherAccount&) {
        dialogs->showSnack(texts.homeVpnBusyOtherAccount(), false);
    } catch (const std::exception&) {
        dialogs->showSnack(texts.myServerConnectFailed(), false);
    }
}

QCoro::Task<void> MyServerPageModel::disconnectOwnServer(QString id)
{
    // The services from here: the page may close while this runs.
    const MyServerPageModelDeps deps = _deps;
    // Worked out before the disconnect, because it reads members and the page may be gone
    // afterwards.
    const QStringList ownIds = ownServerIds();
    auto disconnecting = deps.vpn.disconnect();
    co_await std::move(disconnecting);
    // The default is reset only if it still is the server just left, read after the await so that
    // a newer choice stands. With a as the home route and b as the default, disconnecting a leaves
    // b in place.
    if (deps.defaultServerId.state() != id || !ownIds.contains(id))
        co_return;
    auto setting = deps.defaultServerId.set(QString::fromLatin1(kWithoutOwnServer));
    co_await std::move(setting);
    deps.vpn.notifyManualServerPick();
}

// --- the own servers' tiles -----------------------------------------------------------

void MyServerPageModel::setTileExpanded(const QString& id, bool expanded)
{
    // Kept by id outside the view, because each rebuild makes the tiles anew and would otherwise
    // close them.
    if (expanded)
        _expandedServers.insert(id);
    else
        _expandedServers.remove(id);
    rebuild();
}

QCoro::Task<void> MyServerPageModel::setInternetVia(QString id, bool enabled)
{
    auto setting = _deps.vlessServer.setInternetViaServer(std::move(id), enabled);
    co_await std::move(setting);
}

QCoro::Task<void> MyServerPageModel::pickInternetExit()
{
    QPointer<MyServerPageModel> self(this);
    std::shared_ptr<MyServerQuestions> dialogs = _dialogs;
    ChoiceSheet sheet;
    sheet.heading = _texts.myServerInternetExit();
    // With no default stored, the automatic entry is shown as the chosen one.
    sheet.selected = _deps.defaultServerId.state().value_or(QString::fromLatin1(kWithoutOwnServer));
    sheet.entries.append(
        {QString::fromLatin1(kDirectServerId), _texts.myServerExitDirect(), _texts.myServerExitDirectDesc(), false});
    sheet.entries.append({QString::fromLatin1(kWithoutOwnServer), _texts.homeServerAuto(), QString(), false});
    const QStringList mine = _deps.myServerIds.state();
    bool first = true;
    for (const Server& server : _deps.serverList.state()) {
        // Own servers are left out of the list of exits. The flag is true for the first server
        // that remains, which sets it apart from the two fixed entries: with a marked as own and b
        // and c not, b gets true and c false.
        if (mine.contains(serverId(server)))
            continue;
        sheet.entries.append({serverId(server), serverName(server), serverAddressText(server), first});
        first = false;
    }
    auto choosing = dialogs->choose(sheet);
    const std::optional<QString> exit = co_await std::move(choosing);
    // Cancelled or closed, nothing changes: the next step is a method of this object and must not
    // start without it.
    if (!exit || !self)
        co_return;
    auto connecting = connectAfterExitChange(*exit);
    co_await std::move(connecting);
}

QCoro::Task<void> MyServerPageModel::connectAfterExitChange(QString exit)
{
    QPointer<MyServerPageModel> self(this);
    // The services from here: the page may close while this runs.
    const MyServerPageModelDeps deps = _deps;
    try {
        // The new default is stored and announced before connecting, so the connection is made
        // with the chosen exit. If connecting fails, the default is not put back.
        auto setting = deps.defaultServerId.set(exit);
        co_await std::move(setting);
        deps.vpn.notifyManualServerPick();
        auto connecting = deps.vpn.connect(VpnController::ConnectOptions{.freshConfig = false});
        co_await std::move(connecting);
    } catch (const std::exception&) {
        if (self)
            showConnectFailure(std::current_exception());
    }
}

QCoro::Task<void> MyServerPageModel::editLanSubnet(QString id)
{
    QPointer<MyServerPageModel> self(this);
    std::shared_ptr<MyServerQuestions> dialogs = _dialogs;
    VlessServerPort& server = _deps.vlessServer;
    const AppLocalizations texts = _texts;
    FormPrompt prompt;
    prompt.name = QStringLiteral("myServerLanDialog");
    prompt.title = texts.myServerLanSubnet();
    prompt.note = texts.myServerLanHelp();
    prompt.save = texts.serversSave();
    // Each field starts with its stored value, or empty when the server has none.
    prompt.fields = {{QStringLiteral("myServerLanSubnetField"), texts.myServerLanSubnet(),
                      entryForServer(_deps.homeLanSubnets.state(), id), texts.myServerLanSubnetHint()},
                     {QStringLiteral("myServerLanProbeField"), texts.serversFieldAddress(),
                      entryForServer(_deps.homeLanProbes.state(), id), texts.myServerLanProbeHint()}};
    // The controller refuses these too; here the dialog stays open on them.
    prompt.check = [hints = QStringList{texts.myServerLanSubnetHint(), texts.myServerLanProbeHint()}](
                       const QStringList& values) -> std::optional<FormRefusal> {
        // Empty fields pass, so either value can be cleared. The subnet is tested first, so with
        // both wrong the dialog marks the subnet field, and the probe only once that is right.
        const QString subnet = values.value(0).trimmed();
        const QString probe = values.value(1).trimmed();
        if (!subnet.isEmpty() && !isHomeLanCidr(subnet))
            return FormRefusal{0, hints[0]};
        if (!probe.isEmpty() && !isLanProbeTarget(probe))
            return FormRefusal{1, hints[1]};
        return std::nullopt;
    };
    auto asking = dialogs->askForm(prompt);
    const std::optional<QStringList> values = co_await std::move(asking);
    if (!values)
        co_return;
    // The subnet is saved before the probe. If saving it throws, the probe is not saved and no
    // success message appears.
    auto subnet = server.setLanSubnet(id, values->value(0));
    co_await std::move(subnet);
    auto probe = server.setLanProbe(id, values->value(1));
    co_await std::move(probe);
    // The confirmation belongs to the open page; the values are saved whether or not it is still
    // there.
    if (self)
        dialogs->showSnack(texts.myServerLanSubnetSaved(), true);
}

QCoro::Task<void> MyServerPageModel::renameServer(QString id)
{
    std::shared_ptr<MyServerQuestions> dialogs = _dialogs;
    VlessServerPort& server = _deps.vlessServer;
    // No check is given, so an emptied field closes the dialog and an empty name goes to
    // renameServer. The field starts with the current name.
    auto asking = dialogs->askForm(
        oneFieldPrompt(QStringLiteral("myServerRenameDialog"), _texts.myServerWgRename(),
                       {QStringLiteral("myServerNameField"), _texts.serversFieldName(), serverNameOf(id), QString()},
                       _texts.serversSave()));
    const std::optional<QStringList> values = co_await std::move(asking);
    if (!values)
        co_return;
    auto renaming = server.renameServer(id, values->value(0).trimmed());
    co_await std::move(renaming);
}

QCoro::Task<void> MyServerPageModel::forget(QString id)
{
    std::shared_ptr<MyServerQuestions> dialogs = _dialogs;
    VlessServerPort& server = _deps.vlessServer;
    // The question shows the name the server has at this moment, but the removal goes by id, so a
    // rename while the dialog is open does not matter.
    auto asking = dialogs->confirm({_texts.myServerForget(),
                                    _texts.myServerForgetConfirm(FileNameText::isolated(serverNameOf(id))),
                                    _texts.myServerForget(), true});
    if (!co_await std::move(asking))
        co_return;
    auto forgetting = server.forget(id);
    co_await std::move(forgetting);
}

// --- adding own servers -----------------------------------------------------------------

QCoro::Task<void> MyServerPageModel::addByLink()
{
    QPointer<MyServerPageModel> self(this);
    std::shared_ptr<MyServerQuestions> dialogs = _dialogs;
    // The clipboard is read once, before the dialog opens, and pastePrefill decides what of it
    // goes into the field.
    const QString prefill = pastePrefill(_deps.platform.clipboardText());
    FormField field{QStringLiteral("myServerLinkField"), _texts.myServerAddLink(), prefill,
                    _texts.myServerLinkPasteHint()};
    field.lines = kPasteFieldLines;
    auto asking = dialogs->askForm(
        oneFieldPrompt(QStringLiteral("myServerLinkDialog"), _texts.myServerAddLink(), field, _texts.serversSave()));
    const std::optional<QStringList> values = co_await std::move(asking);
    // The prompt has no check, so an empty field can be saved; it is dropped here without a
    // message. The page must still exist because add() is its method.
    if (!values || !self || values->value(0).trimmed().isEmpty())
        co_return;
    auto adding = add(values->value(0).trimmed());
    co_await std::move(adding);
}

QCoro::Task<void> MyServerPageModel::addByQr()
{
    QPointer<MyServerPageModel> self(this);
    std::shared_ptr<MyServerQuestions> dialogs = _dialogs;
    auto scanning = dialogs->scanQr();
    const std::optional<QString> text = co_await std::move(scanning);
    // The same guards as for a pasted link: a cancelled scan, a closed page or blank text adds
    // nothing.
    if (!text || !self || text->trimmed().isEmpty())
        co_return;
    auto adding = add(text->trimmed());
    co_await std::move(adding);
}

QCoro::Task<void> MyServerPageModel::addManually()
{
    QPointer<MyServerPageModel> self(this);
    std::shared_ptr<MyServerQuestions> dialogs = _dialogs;
    // The dialog coroutine gets the dialogs by reference, so the local shared pointer has to live
    // until it has finished; the coroutine's frame keeps it.
    auto asking = showMyServerManualDialog(*dialogs, _texts);
    const std::optional<QString> link = co_await std::move(asking);
    if (!link || !self)
        co_return;
    // The link was built from checked fields, yet it takes the same way as a pasted or scanned
    // one, so all three report success and failure alike.
    auto adding = add(*link);
    co_await std::move(adding);
}

QCoro::Task<void> MyServerPageModel::add(QString link)
{
    std::shared_ptr<MyServerQuestions> dialogs = _dialogs;
    const AppLocalizations texts = _texts;
    try {
        // The page's title goes along as the second argument. Both kinds of failure show the same
        // text and differ only in the flag passed to showSnack; FormatError has to be caught
        // first, or the general handler would take it.
        auto adding = _deps.vlessServer.addFromLink(link, texts.myServerTitle());
        co_await std::move(adding);
        dialogs->showSnack(texts.myServerAdded(), true);
    } catch (const FormatError&) {
        dialogs->showSnack(texts.myServerBadLink(), true);
    } catch (const std::exception&) {
        dialogs->showSnack(texts.myServerBadLink(), false);
    }
}

} // namespace orbvane
