#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orbvane {

// Finds the ffmpeg tool. Only absolute places the user cannot be tricked
// into filling are searched (next to the running executable and the system
// folders), never the working folder: a video opened from a downloaded
// folder must not run a program that came with it.
class FfmpegLocator {
public:
    // The first candidate that is an executable file; looked up once per run.
    static std::optional<QString> findBinary();
    // The places searched, in order.
    static QStringList candidates();
    // The first of `candidates` that is an executable file.
    static std::optional<QString> firstExisting(const QStringList& candidates);
};

} // namespace orbvane
