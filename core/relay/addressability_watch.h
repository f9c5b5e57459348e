#pragma once

#include "core/relay/relay_heal_step.h"

#include <QString>

#include <optional>

namespace orbvane {

class Clock;

// Counts the addressability probes in a row that the relay failed (it
// keeps the socket open but no longer routes to the device) and names the
// healing step for each: reconnect, a new agent, then an app restart. The
// count survives agent restarts; only a probe that the relay passes resets
// it.
class AddressabilityWatch {
public:
    explicit AddressabilityWatch(const Clock& clock);

    // True when no probe started within kMinIntervalMs; the probe then
    // counts as started now.
    bool startProbe();
    // The step for a probe's answer; none for a pass or no answer.
    RelayHealStep noteAnswer(std::optional<bool> seen);
    int misses() const { return _misses; }

    // The note for the error reporter.
    static QString noteText(const QString& relay, const QString& token, const QString& deviceKey, int misses,
                            RelayHealStep step);
    // Why the app restarts.
    static QString restartReason(int misses);

    static constexpr qint64 kMinIntervalMs = 180000;

private:
    const Clock& _clock;
    std::optional<qint64> _lastProbeMs;
    int _misses = 0;
};

} // namespace orbvane
