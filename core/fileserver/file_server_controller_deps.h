#pragma once

#include "core/relay/local_addresses.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orbvane {

class ChannelMessenger;
class Clock;
class Executors;
class FdExhaustion;
class FileHashCache;
class HttpClient;
class Keychain;
class RandomSource;
class RoutingRepository;
class TimerSource;
class WebDavDavClient;
struct WebDavDavClientOptions;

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

    // The slot's time, timers, descriptor-exhaustion watch and draws, and
    // the app's HTTP client everything of the slot sends through (relay
    // agent, WebDAV clients, LAN probes).
    const Clock& clock;
    TimerSource& timers;
    FdExhaustion& fdExhaustion;
    RandomSource& random;
    HttpClient& http;
    // Restarts the app when the relay keeps losing the device or descriptors
    // ran out; false when refused (once per 30 minutes) or the relaunch
    // failed. None = a new relay agent instead.
    std::function<bool(const QString& reason)> restartApp{};
    // This machine's network interfaces; none = no address is known, so
    // nothing is published and no LAN is swept.
    std::function<QList<LocalAddresses::Interface>()> interfaces{};
    // The service's default API host as a relay ("host:port"); empty = the
    // build's.
    QString apiRelay{};
    // The most folders the folder watch may hold, as the system's
    // "max_user_watches" would cap it; none = the system's limit only.
    std::optional<int> folderWatchLimit{};
    // Makes the client a sync pass reads one route of a device with; none =
    // a WebDavDavClient.
    std::function<std::shared_ptr<WebDavDavClient>(QString user, QString password, WebDavDavClientOptions options)>
        syncClient{};
};

} // namespace orbvane
