#pragma once

#include "core/util/value_notifier.h"
#include "features/myserver/my_server_page_view.h"
#include "features/myserver/my_server_questions.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace orbvane {

class DefaultServerNotifier;
class HomeLanProbesNotifier;
class HomeLanSubnetsNotifier;
class HomeRouteServerIdNotifier;
class InternetRouteServerIdsNotifier;
class MyServerIdsNotifier;
class Platform;
class PreferenceStore;
class RoutingRepository;
class ServersNotifier;
class VlessServerPort;
class VpnController;
class VpnStatusNotifier;

// What the my-server page's model reads and drives: this computer's VLESS
// server, the own servers and the routing through them, the tunnel, the
// stored open groups and the clipboard.
struct MyServerPageModelDeps {
    VlessServerPort& vlessServer;
    ServersNotifier& serverList;
    MyServerIdsNotifier& myServerIds;
    DefaultServerNotifier& defaultServerId;
    HomeRouteServerIdNotifier& homeRouteServerId;
    InternetRouteServerIdsNotifier& internetRouteServerIds;
    HomeLanSubnetsNotifier& homeLanSubnets;
    HomeLanProbesNotifier& homeLanProbes;
    // Which slot owns a running tunnel.
    RoutingRepository& routing;
    VpnStatusNotifier& vpnStatus;
    VpnController& vpn;
    PreferenceStore& preferences;
    Platform& platform;
};

// The my-server page without its WireGuard section: this computer's VLESS
// server (power, access, link, settings) and the own servers elsewhere it
// connects through (the connect row and their tiles). Reads and acts
// through the VLESS server port, routing notifiers and VPN controller in
// its deps; asks and tells through DIALOGS.
class MyServerPageModel : public ValueNotifier<MyServerPageView> {
public:
    MyServerPageModel(MyServerPageModelDeps deps, AppLocalizations texts, std::shared_ptr<MyServerQuestions> dialogs,
                      QObject* parent = nullptr);

    // After the first frame: asks the server for its state, once.
    void firstFrameShown();
    // The width the connect row gets.
    void setAvailableWidth(int width);

    void setClientOpen(bool open);
    void setVlessOpen(bool open);

    // --- this computer's VLESS server ---------------------------------------
    QCoro::Task<void> pressPower();
    QCoro::Task<void> recheck();
    QCoro::Task<void> editHost();
    void copy(const QString& text);
    QCoro::Task<void> showLinkQr();
    QCoro::Task<void> connectToThisServer();
    QCoro::Task<void> editPort();
    QCoro::Task<void> setAutostart(bool on);
    QCoro::Task<void> setAllowLan(bool allow);
    QCoro::Task<void> regenerateKeys();

    // --- own servers elsewhere ---------------------------------------------
    QCoro::Task<void> selectTarget(std::optional<QString> value);
    QCoro::Task<void> pressConnect();
    QCoro::Task<void> connectSaved(QString id);
    void setTileExpanded(const QString& id, bool expanded);
    QCoro::Task<void> setInternetVia(QString id, bool enabled);
    QCoro::Task<void> pickInternetExit();
    QCoro::Task<void> editLanSubnet(QString id);
    QCoro::Task<void> renameServer(QString id);
    QCoro::Task<void> forget(QString id);
    QCoro::Task<void> addByLink();
    QCoro::Task<void> addByQr();
    QCoro::Task<void> addManually();
    QCoro::Task<void> add(QString link);

    // The internet exit's name for the default server.
    QString currentExitName() const;
    // The port dialog; Save is refused outside 1..65535.
    FormPrompt portPrompt() const;

private:
    void rebuild();
    void fillServerCards(MyServerPageView& view) const;
    void fillClient(MyServerPageView& view) const;
    QStringList ownServerIds() const;
    bool vpnUp() const;
    QCoro::Task<void> applyWithoutOwnServer();
    QCoro::Task<void> connectWithoutOwnServer();
    QCoro::Task<void> disconnectOwnServer(QString id);
    QCoro::Task<void> connectAfterExitChange(QString exit);
    void showConnectFailure(const std::exception_ptr& failure);
    QString serverNameOf(const QString& id) const;

    MyServerPageModelDeps _deps;
    AppLocalizations _texts;
    std::shared_ptr<MyServerQuestions> _dialogs;
    bool _openClient = true;
    bool _openVless = false;
    QSet<QString> _expandedServers;
    std::optional<QString> _target;
    bool _applying = false;
    int _width = 0;
    bool _refreshed = false;
};

} // namespace orbvane
