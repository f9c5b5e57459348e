/*
 * Spaces out probes by the injected clock and turns their answers into stronger and stronger
 * healing steps. The caller asks startProbe first, runs the probe itself, then hands the result to
 * noteAnswer. The text builders are static and take the miss count as an argument.
 */
#include "core/relay/addressability_watch.h"

#include "core/util/clock.h"

namespace orbvane {

AddressabilityWatch::AddressabilityWatch(const Clock& clock) : _clock(clock) {}

bool AddressabilityWatch::startProbe()
{
    const qint64 now = _clock.nowMs();
    // The first call passes because no time is stored. A refused call leaves the stored time
    // alone, so frequent calls cannot push the next probe back.
    if (_lastProbeMs && now - *_lastProbeMs < kMinIntervalMs)
        return false;
    _lastProbeMs = now;
    return true;
}

RelayHealStep AddressabilityWatch::noteAnswer(std::optional<bool> seen)
{
    // No answer neither raises nor clears the count: miss, no answer, miss still gives
    // restartAgent.
    if (!seen)
        return RelayHealStep::none;
    if (*seen) {
        _misses = 0;
        return RelayHealStep::none;
    }
    ++_misses;
    if (_misses == 1)
        return RelayHealStep::reconnect;
    if (_misses == 2)
        return RelayHealStep::restartAgent;
    return RelayHealStep::restartApp;
}

QString AddressabilityWatch::noteText(const QString& relay, const QString& token, const QString& deviceKey, int misses,
                                      RelayHealStep step)
{
    return QStringLiteral("Релей не видит устройство (") + (relay.isEmpty() ? QStringLiteral("?") : relay) +
           QStringLiteral(", слот ") + token + '/' + deviceKey + QStringLiteral("), подряд: ") +
           QString::number(misses) + QStringLiteral(" → ") + relayHealStepName(step);
}

QString AddressabilityWatch::restartReason(int misses)
{
    return QStringLiteral("релей не видит устройство ") + QString::number(misses) + QStringLiteral(" проверки подряд");
}

} // namespace orbvane
