#include "features/viewers/video_posters.h"

#include "core/concurrency/executors.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <algorithm>

namespace orbvane {
namespace {

// One frame at SEEK seconds as JPEG on standard output; empty when ffmpeg
// fails, runs too long or writes too much.
QByteArray frameAt(const QString& program, const QString& path, const QString& seek)
{
    QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error")};
    if (!seek.isEmpty())
        args << QStringLiteral("-ss") << seek;
    // "file:" keeps a name with a colon from naming another protocol.
    args << QStringLiteral("-i") << QStringLiteral("file:") + path << QStringLiteral("-frames:v") << QStringLiteral("1")
         << QStringLiteral("-vf") << QStringLiteral("scale='min(1280,iw)':-2") << QStringLiteral("-f")
         << QStringLiteral("image2pipe") << QStringLiteral("-c:v") << QStringLiteral("mjpeg") << QStringLiteral("-q:v")
         << QStringLiteral("3") << QStringLiteral("-");
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::SeparateChannels);
    ffmpeg.setStandardErrorFile(QProcess::nullDevice());
    ffmpeg.start(program, args);
    if (!ffmpeg.waitForStarted())
        return {};
    QByteArray bytes;
    QDeadlineTimer deadline(VideoPosters::kLimitMs);
    while (ffmpeg.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        ffmpeg.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 500)));
        bytes += ffmpeg.readAllStandardOutput();
        if (bytes.size() > VideoPosters::kMaxBytes)
            break;
    }
    if (ffmpeg.state() != QProcess::NotRunning) {
        ffmpeg.kill();
        ffmpeg.waitForFinished();
        return {};
    }
    bytes += ffmpeg.readAllStandardOutput();
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0 || bytes.size() > VideoPosters::kMaxBytes)
        return {};
    return bytes;
}

} // namespace

VideoPosters::VideoPosters(Executors& executors, Locator ffmpeg) : _executors(executors), _ffmpeg(std::move(ffmpeg)) {}

QFuture<QByteArray> VideoPosters::videoThumbBytes(const QString& path)
{
    const auto known = _posters.constFind(path);
    if (known != _posters.cend())
        return *known;
    const std::optional<QString> program = _ffmpeg ? _ffmpeg() : std::nullopt;
    QFuture<QByteArray> poster = program
                                     ? _executors.runIo([binary = *program, path] { return takePoster(binary, path); })
                                     : QtFuture::makeReadyFuture(QByteArray());
    _posters.insert(path, poster);
    return poster;
}

QByteArray VideoPosters::takePoster(const QString& program, const QString& path)
{
    // A second in skips a fade from black; a shorter clip has no frame
    // there and gives its first.
    QByteArray bytes = frameAt(program, path, QStringLiteral("1"));
    if (bytes.isEmpty())
        bytes = frameAt(program, path, QString());
    return bytes;
}

} // namespace orbvane
