#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace orbvane {

class Executors;

// The poster frames of videos for the pager's play pages: one frame taken
// by ffmpeg (a second in, or the first frame of a shorter clip), as JPEG
// bytes, scaled to at most 1280 px wide. One future per path for the run;
// empty bytes without ffmpeg or for a file it cannot read. ffmpeg gets an
// argument vector and runs at most kLimitMs; its output is capped.
class VideoPosters {
public:
    using Locator = std::function<std::optional<QString>()>;
    static constexpr int kLimitMs = 15000;
    static constexpr qint64 kMaxBytes = 8 * 1024 * 1024;

    VideoPosters(Executors& executors, Locator ffmpeg);

    // videoThumbBytes: the same future for the same path.
    QFuture<QByteArray> videoThumbBytes(const QString& path);

    // Runs ffmpeg at PROGRAM for PATH's poster; blocks (a worker's job).
    static QByteArray takePoster(const QString& program, const QString& path);

private:
    Executors& _executors;
    Locator _ffmpeg;
    QHash<QString, QFuture<QByteArray>> _posters;
};

} // namespace orbvane
