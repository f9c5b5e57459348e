#pragma once

#include "core/relay/local_addresses.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace orbvane {

class FileServerSlotContext;
class LanSweep;
class PeerCandidateStore;
class WebDavServer;

// Where a slot's other devices may be reached and how this device may be
// reached: this device's own addresses, the direct endpoints learned of the
// others (kept under the slot's key), the sweep of the LAN for devices the
// last pass missed, and the candidate routes a pass tries.
class PeerDirectory : public QObject {
public:
    // `onFound`: the LAN sweep found a missed device.
    PeerDirectory(FileServerSlotContext& ctx, std::function<void()> onFound);
    ~PeerDirectory() override;

    PeerCandidateStore& candidates() { return *_candidates; }
    // Shared with a pass or a sweep under way, which may outlive the slot.
    std::shared_ptr<PeerCandidateStore> sharedCandidates() const { return _candidates; }

    // This device's private addresses with the server's port.
    LocalAddresses::Record enumerateAddresses(int port) const;
    // The endpoints SERVER advertises, from `addrs` or a fresh listing.
    void publishDirectEndpoints(WebDavServer& server, std::optional<LocalAddresses::Record> addrs = std::nullopt);
    // Stores what the candidate store learned, when it changed.
    void saveDirectEndpoints();
    // Sweeps the LAN for PEERS under TOKEN.
    QCoro::Task<void> discoverPeersOnLan(QStringList peers, QString token);
    void noteBridgeEndpoint(const QString& peer, const QString& authority);
    // Asks the server at "ip:port" who it is, through the app's HTTP client.
    using PassportProbe = std::function<QCoro::Task<std::optional<QString>>(QString target, QString token)>;
    PassportProbe passportProbe() const;

private:
    FileServerSlotContext& _ctx;
    std::function<void()> _onFound;
    std::shared_ptr<PeerCandidateStore> _candidates;
    std::shared_ptr<LanSweep> _lanSweep;
    QString _lastDirectEps;
};

} // namespace orbvane
