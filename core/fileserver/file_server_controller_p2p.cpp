// FileServerController: direct WebRTC bridges to the slot's other devices,
// signalled through the slot's relay agent, each bridge registered as the
// peer's route in the candidate store.
#include "core/fileserver/file_server_controller.h"
#include "core/p2p/p2p_session_manager.h"
#include "core/relay/peer_candidate_store.h"
#include "core/relay/remote_access_agent.h"
#include "core/storage/preference_keys.h"
#include "core/storage/routing_repository.h"
#include "core/webdav/webdav_server.h"

namespace orbvane {

using namespace prefkeys;

P2pSessionManager* FileServerController::_ensureP2p()
{
    const QString& deviceKey = state().deviceKey;
    if (_disposed || !_agent || deviceKey.isEmpty())
        return nullptr;
    if (_p2p) {
        _p2p->setDeviceKey(deviceKey);
        return _p2p.get();
    }
    // The ICE addresses are a setting: empty gathers on every interface.
    WebRtcSession::Options options{.localAddresses = _deps.routing.preferences().value(kP2pIceLocalAddresses)};
    _p2p = std::make_unique<P2pSessionManager>(
        deviceKey, P2pSessionManager::Services{*_clock, *_timers, *this, _deps.http}, std::move(options));
    return _p2p.get();
}

QCoro::Task<std::optional<QString>> FileServerController::ensureBridge(QString peer)
{
    P2pSessionManager* manager = _ensureP2p();
    if (!manager)
        co_return std::nullopt;
    auto bridging = manager->ensureBridge(std::move(peer));
    co_return co_await std::move(bridging);
}

void FileServerController::_onP2pSignal(const QVariantMap& signal)
{
    if (P2pSessionManager* manager = _ensureP2p()) {
        auto handling = manager->onSignal(signal);
    }
}

bool FileServerController::sendP2pSignal(const QVariantMap& signal)
{
    return _agent && _agent->sendP2pSignal(signal);
}

quint16 FileServerController::localServerPort() const
{
    return quint16(_server ? _server->boundPort() : state().boundPort);
}

void FileServerController::noteBridgeEndpoint(const QString& peer, const QString& authority)
{
    _candidates->noteBridgeEndpoint(peer, authority);
}

void FileServerController::_dropP2p()
{
    const auto manager = std::move(_p2p);
    if (!manager)
        return;
    for (const auto& peer : manager->peers())
        if (peer.authority)
            _candidates->noteBridgeEndpoint(peer.device, QString());
}

} // namespace orbvane
