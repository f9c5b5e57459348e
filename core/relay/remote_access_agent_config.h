#pragma once

#include "core/relay/relayed_request_table.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace orbvane {

// What one relay agent serves and how it presents itself, fixed when it is
// built. A folder-share agent sets share, its token, "folder" as the device
// key, the share's sub-folder and the slot's own credentials.
struct RemoteAccessAgentConfig {
    QString deviceKey{};
    QString deviceName{};
    QString language{};
    quint16 boundPort = 0;
    QString preferredRelay{};
    QStringList relays{};
    // The slot's "<token>/<device key>", sent to the local server so it knows
    // which address it answers under.
    QString slotIdentity{};
    QString token{};
    QString authUser{};
    QString authPass{};
    QString baseSubpath{};
    bool readOnly = false;
    bool share = false;
    bool syncEnabled = true;
    // What the relay may make the agent hold at once.
    RelayedRequestLimits requestLimits{};

    std::function<void(const QString& relay)> onRelay{};
    std::function<void()> onConnected{};
    // With the key of the device whose index changed.
    std::function<void(const QString& fromDevice)> onWake{};
    std::function<void()> onRelayReachable{};
    std::function<void(const QString& relay)> onRelayUnreachable{};
    std::function<void(const QVariantMap& signal)> onP2pSignal{};
    // Each time a retry is scheduled, with its delay; for diagnostics.
    std::function<void(qint64 delayMs)> onRetryScheduled{};
};

} // namespace orbvane
