/*
 * Keeps signals for tests to read back, in the order sent, but refuses them while relayConnected
 * is false; an empty authority erases the peer's noted bridge instead of storing a blank one.
 */
#include "tests/core/p2p/recording_p2p_host.h"

namespace orbvane::test {

bool RecordingP2pHost::sendP2pSignal(const QVariantMap& signal)
{
    if (!relayConnected)
        return false;
    sent.append(signal);
    return true;
}

void RecordingP2pHost::noteBridgeEndpoint(const QString& peer, const QString& authority)
{
    if (authority.isEmpty())
        bridges.remove(peer);
    else
        bridges.insert(peer, authority);
}

QStringList RecordingP2pHost::kindsSent() const
{
    QStringList kinds;
    for (const QVariantMap& signal : sent)
        kinds.append(signal.value("kind").toString());
    return kinds;
}

} // namespace orbvane::test
