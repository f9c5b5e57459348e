#pragma once

#include <QString>

#include <optional>

namespace orbvane {

// Where network failures go to be checked for running out of file
// descriptors, which only an app restart cures. The app shell provides the
// recording one; this default recognises nothing.
class FdExhaustion {
public:
    virtual ~FdExhaustion() = default;
    // True when the error shows descriptor exhaustion (then recorded under
    // `place`). Never throws.
    virtual bool noteIf(const QString& error, const QString& place)
    {
        Q_UNUSED(error);
        Q_UNUSED(place);
        return false;
    }
    struct Detection {
        QString place;
        // Detections during this run.
        int count = 0;
    };
    // A detection less than 300 s old that waits for the app restart that
    // cures it, cleared as it is taken (the run's count stays).
    virtual std::optional<Detection> takeDetection() { return std::nullopt; }
    // What the restarter is told for a detection.
    static QString restartReason(const Detection& detection)
    {
        return QStringLiteral("кончились файловые дескрипторы (") + detection.place + QStringLiteral(", случаев: ") +
               QString::number(detection.count) + u')';
    }
};

} // namespace orbvane
