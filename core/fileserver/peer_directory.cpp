/*
 * Keeps one endpoint store and one LAN sweep for a slot, and carries endpoints between the store,
 * the slot's preferences and the server's config. The constructor fills the store from the saved
 * text before it builds the sweep on that store. A sweep that finds a peer saves the store first
 * and then calls the callback. Saving and publishing compare with the last value, so an unchanged
 * list causes no write and no network-changed notice.
 */
#include "core/fileserver/peer_directory.h"

#include "core/fileserver/file_server_slot_context.h"
#include "core/relay/lan_peer_discovery.h"
#include "core/relay/lan_sweep.h"
#include "core/relay/peer_candidate_store.h"
#include "core/storage/preference_keys.h"
#include "core/webdav/webdav_server.h"

#include <QPointer>

namespace orbvane {

using namespace prefkeys;

PeerDirectory::PeerDirectory(FileServerSlotContext& ctx, std::function<void()> onFound)
    : _ctx(ctx), _onFound(std::move(onFound)), _candidates(std::make_shared<PeerCandidateStore>(ctx.clock())),
      _lastDirectEps(ctx.value(kFsDirectEps))
{
    _candidates->importEndpoints(PeerCandidateStore::endpointsFromText(_lastDirectEps));
    _lanSweep = std::make_shared<LanSweep>(ctx.clock(), *_candidates, passportProbe());
}

PeerDirectory::PassportProbe PeerDirectory::passportProbe() const
{
    HttpClient& http = _ctx.deps().http;
    // Captures the HTTP client alone and not this object, because a sweep can go on probing after
    // the directory is gone.
    return [&http](QString target, QString token) {
        return LanPeerDiscovery::probePassport(http, std::move(target), std::move(token));
    };
}

PeerDirectory::~PeerDirectory() = default;

LocalAddresses::Record PeerDirectory::enumerateAddresses(int port) const
{
    if (!_ctx.deps().interfaces)
        return {};
    return LocalAddresses::enumerate(_ctx.deps().interfaces(), quint16(port));
}

void PeerDirectory::publishDirectEndpoints(WebDavServer& server, std::optional<LocalAddresses::Record> addrs)
{
    const auto record = addrs ? *addrs : enumerateAddresses(server.boundPort());
    const QStringList endpoints = LocalAddresses::directEndpoints(record);
    if (endpoints == server.config().directEndpoints)
        return;
    server.config().directEndpoints = endpoints;
    _candidates->noteNetworkChanged();
}

void PeerDirectory::saveDirectEndpoints()
{
    const QString text = PeerCandidateStore::endpointsToText(_candidates->exportEndpoints());
    if (text == _lastDirectEps)
        return;
    _lastDirectEps = text;
    if (text.isEmpty()) {
        // The task starts at once and is not awaited, so the caller goes on before the write is
        // done.
        auto removing = _ctx.prefs().remove(_ctx.scoped(kFsDirectEps.bareName()));
    } else {
        auto storing = _ctx.setValue(kFsDirectEps, text);
    }
}

QCoro::Task<void> PeerDirectory::discoverPeersOnLan(QStringList peers, QString token)
{
    QPointer<PeerDirectory> self(this);
    const int port = _ctx.state().boundPort;
    const QStringList ownHosts = LocalAddresses::lanHosts(enumerateAddresses(port));
    // Kept for the sweep's whole run, even if the slot goes meanwhile.
    const auto sweep = _lanSweep;
    // The sweep was built on a reference to the store, so holding the sweep alone would not be
    // enough.
    const auto store = _candidates;
    auto sweeping = sweep->run(peers, token, _ctx.state().running, ownHosts, port);
    const QStringList found = co_await std::move(sweeping);
    // self is tested first, because _ctx is reached through this object.
    if (!self || _ctx.disposed() || found.isEmpty())
        co_return;
    saveDirectEndpoints();
    _onFound();
}

void PeerDirectory::noteBridgeEndpoint(const QString& peer, const QString& authority)
{
    _candidates->noteBridgeEndpoint(peer, authority);
}

} // namespace orbvane
