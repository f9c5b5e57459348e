// FileServerController: direct WebRTC bridges to the slot's other devices,
// signalled through the slot's relay agent, each bridge registered as the
// peer's route in the candidate store.
#include "core/fileserver/file_server_controller.h"
#include "core/fileserver/file_server_lifecycle.h"
#include "core/fileserver/file_server_slot_context.h"
#include "core/fileserver/peer_directory.h"
#include "core/fileserver/relay_link.h"
#include "core/p2p/p2p_session_manager.h"
#include "core/storage/preference_keys.h"
#include "core/webdav/webdav_server.h"

namespace orbvane {

using namespace prefkeys;

// Hands out the slot's one session manager, building it on first use. It returns null while the
// controller is disposed, the relay link has no agent or the device key is empty, even if a
// manager already exists. An existing manager is given the current key on each call, so a changed
// key reaches it without a rebuild.
P2pSessionManager* FileServerController::ensureP2p()
{
    const QString& deviceKey = state().deviceKey;
    if (_ctx->disposed() || !_relay->agent() || deviceKey.isEmpty())
        return nullptr;
    if (_p2p) {
        _p2p->setDeviceKey(deviceKey);
        return _p2p.get();
    }
    // The ICE addresses are a setting: empty gathers on every interface.
    WebRtcSession::Options options{.localAddresses = _ctx->prefs().value(kP2pIceLocalAddresses)};
    _p2p = std::make_unique<P2pSessionManager>(
        deviceKey, P2pSessionManager::Services{_ctx->clock(), _ctx->timers(), *this, _ctx->deps().http},
        std::move(options));
    return _p2p.get();
}

QCoro::Task<std::optional<QString>> FileServerController::ensureBridge(QString peer)
{
    P2pSessionManager* manager = ensureP2p();
    if (!manager)
        co_return std::nullopt;
    // With no manager there is no bridge to wait for, and the caller gets nullopt at once.
    auto bridging = manager->ensureBridge(std::move(peer));
    co_return co_await std::move(bridging);
}

void FileServerController::onP2pSignal(const QVariantMap& signal)
{
    if (P2pSessionManager* manager = ensureP2p()) {
        // An incoming signal may itself create the manager, so the other device can start a bridge
        // first. Without one the signal is dropped. The handling is not awaited.
        auto handling = manager->onSignal(signal);
    }
}

bool FileServerController::sendP2pSignal(const QVariantMap& signal)
{
    return _relay->sendP2pSignal(signal);
}

quint16 FileServerController::localServerPort() const
{
    // A live server's bound port wins; the port kept in the state serves only while there is no
    // server object.
    const WebDavServer* server = _server->server();
    return quint16(server ? server->boundPort() : state().boundPort);
}

void FileServerController::noteBridgeEndpoint(const QString& peer, const QString& authority)
{
    _peers->noteBridgeEndpoint(peer, authority);
}

void FileServerController::dropP2p()
{
    // Moved out first, so _p2p is already null while the routes are taken back. The local owner
    // keeps the manager alive until the loop has read its peers.
    const auto manager = std::move(_p2p);
    if (!manager)
        return;
    // Only peers with an authority had an endpoint to withdraw; an empty string replaces it.
    for (const auto& peer : manager->peers())
        if (peer.authority)
            _peers->noteBridgeEndpoint(peer.device, QString());
}

} // namespace orbvane
