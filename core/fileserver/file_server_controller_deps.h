#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QString>

#include <functional>

namespace orbvane {

class ChannelMessenger;
class Clock;
class Executors;
class FileHashCache;
class Keychain;
class RoutingRepository;
class TimerSource;

// What a slot's file-server controller works over: the app's services,
// owned by the composition root and outliving every controller.
struct FileServerControllerDeps {
    RoutingRepository& routing;
    Keychain& keychain;
    Executors& executors;
    FileHashCache& hashCache;
    // Where the folder indexes live (the application support folder).
    QString stateDir;
    // The app's end towards the runner, for the tray summary; none = not sent.
    ChannelMessenger* messenger = nullptr;
    // Sends a newly chosen preferred relay to the account server.
    std::function<QCoro::Task<void>(QString slotId, QString relay)> onRelayChanged{};
    // The error log's note (message, place); none = the app log only.
    std::function<void(QString message, QString where)> noteError{};
    // Every IPv4 address for the local network; tools and tests use loopback.
    QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4);

    // The controller's time and timers; none = the system clock and the
    // event loop's timers.
    const Clock* clock = nullptr;
    TimerSource* timers = nullptr;
};

} // namespace orbvane
