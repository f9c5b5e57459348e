/*
 * Gives run states and errors their text names, and tells from the known addresses whether this
 * computer sits behind a private or carrier-grade network.
 */
#include "core/selfserver/self_server_state.h"

#include "core/selfserver/home_lan.h"

namespace orbvane {

QString selfServerRunStateName(SelfServerRunState run)
{
    switch (run) {
    case SelfServerRunState::stopped:
        return QStringLiteral("stopped");
    case SelfServerRunState::starting:
        return QStringLiteral("starting");
    case SelfServerRunState::running:
        return QStringLiteral("running");
    case SelfServerRunState::stopping:
        return QStringLiteral("stopping");
    case SelfServerRunState::failed:
        return QStringLiteral("failed");
    }
    // Only a value outside the enumeration gets here; without a default case a compiler can warn
    // about an unhandled enumerator.
    return {};
}

QString selfServerErrorName(SelfServerError error)
{
    switch (error) {
    case SelfServerError::noHelper:
        return QStringLiteral("noHelper");
    case SelfServerError::portBusy:
        return QStringLiteral("portBusy");
    case SelfServerError::natConflict:
        return QStringLiteral("natConflict");
    case SelfServerError::startFailed:
        return QStringLiteral("startFailed");
    case SelfServerError::keygenFailed:
        return QStringLiteral("keygenFailed");
    }
    return {};
}

template <typename Params>
bool OwnServerState<Params>::behindCgnat() const
{
    // The router's own answer wins when both are known; with neither, the empty address gives
    // false.
    const QString address = upnp.externalIp.value_or(externalHost.value_or(QString()));
    return !address.isEmpty() && isPrivateOrCgnat(address);
}

// The member's body is only in this file, so another parameter type needs its line here or fails
// to link.
template struct OwnServerState<SelfServerParams>;
template struct OwnServerState<SelfServerWgParams>;

} // namespace orbvane
