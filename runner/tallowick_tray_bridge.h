#pragma once

#include "core/util/route_table.h"
#include "runner/tray_controller.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantList>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace orbvane {

class ChannelMessenger;
class MethodChannel;
class RunnerDefaults;

// This application's end of the link with the maker's separate tray
// utility (Tallowick): it mirrors the account slots and the VPN status to
// it, answers its queries and turns its commands into calls on
// "orbvane/tray". The link is three signals on the D-Bus session bus, on
// the object "/com/halvoraconnect/tray" of the interface
// "com.halvoraconnect.tray", each with one string argument holding a JSON
// object:
//
//   state   (sent)      {"v":1,"enabled":b,"accounts":n,"vpnStatus":s,"slots":[…]}
//                       or, when this application quits, {"v":1,"gone":true}
//   command (received)  {"action":s,"clientId":s,"target":s}
//   query   (received)  anything; answered with a state signal
//
// Commands and queries count only from connections of this user's own uid.
// The last state is kept in the runner defaults (kTallowickTrayState), so the utility sees the
// accounts right after a start, before the app library runs.
class TallowickTrayBridge : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kObjectPath = "/com/halvoraconnect/tray";
    static constexpr const char* kInterface = "com.halvoraconnect.tray";

    struct Options {
        TrayController::RaiseWindow raiseWindow = {};
        // The session bus when absent.
        std::optional<QDBusConnection> bus = {};
        // Repeats of a cached state after start, for a utility that starts
        // at the same time.
        std::vector<std::chrono::milliseconds> repostDelays{std::chrono::seconds(1), std::chrono::seconds(3),
                                                            std::chrono::seconds(8)};
        // Commands from connections of another uid are dropped.
        uid_t ownUid = ::getuid();
    };

    // `defaults` must outlive the bridge.
    TallowickTrayBridge(ChannelMessenger& messenger, RunnerDefaults& defaults, Options options,
                        QObject* parent = nullptr);
    // Sends the departure if quitting has not.
    ~TallowickTrayBridge() override;

    // A status word outside "disconnected", "connecting", "connected",
    // "paused" and "error" (or none) leaves the VPN status as it was.
    // Caches and sends the state, also when nothing changed.
    void setState(bool enabled, qint64 accounts, const QVariantList& slotMaps, const std::optional<QString>& vpnStatus);
    // The runner's status feed: sends the state when the word changed.
    void setVpnStatus(const QString& word);
    // {"v":1,"gone":true}, once.
    void postGone();

    // The state signal's JSON text.
    QByteArray stateText() const;

private slots:
    void onCommandSignal(const QDBusMessage& message);
    void onQuerySignal(const QDBusMessage& message);

private:
    QCoro::Task<bool> fromOwnUser(QString sender);
    QCoro::Task<void> handleCommand(QDBusMessage message);
    QCoro::Task<void> handleQuery(QDBusMessage message);
    // A command's fields past "action"; absent ones are empty.
    struct Command {
        QString clientId;
        QString target;
    };
    using CommandHandler = void (*)(TallowickTrayBridge& bridge, const Command& command);
    // One row per "action"; an action without a row is ignored.
    static const RouteTable<QString, CommandHandler>& commands();
    void openApp(const Command& command);
    void post();
    void send(const QByteArray& json);
    void loadCache();
    void saveCache();

    std::unique_ptr<MethodChannel> _channel;
    RunnerDefaults& _defaults;
    Options _options;
    QDBusConnection _bus;
    QVariantList _slots;
    qint64 _accounts = 1;
    bool _enabled = false;
    QString _vpnStatus = QStringLiteral("disconnected");
    bool _gone = false;
    bool _noBusLogged = false;
};

} // namespace orbvane
