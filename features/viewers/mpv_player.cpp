/*
 * Plays media through libmpv and keeps a copy of its state for the Qt side. Commands go straight
 * to the mpv handle; answers come back as events, which a queued call brings to the player's
 * thread, where drainEvents() updates the state and emits the signals. open() waits for one of
 * those signals, so it needs a running event loop. Pictures take a parallel path: the renderer's
 * callback leads to takeRenderUpdate(), which emits frameReady(), and frame() draws on request.
 * When start-up fails, _mpv stays null and the calls do nothing.
 */
#include "features/viewers/mpv_player.h"

#include "features/viewers/mpv_library.h"

#include <QCoroSignal>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrl>

#include <chrono>

namespace orbvane {
namespace {

Q_LOGGING_CATEGORY(lcMedia, "orbvane.media")

// Opening a network source may take long; past this it counts as failed.
constexpr std::chrono::seconds kOpenLimit{60};

// Sent along with each observed property and handed back in reply_userdata, which is how
// drainEvents() tells the two doubles and the two flags apart.
enum PropertyId : uint64_t { timePos = 1, duration, paused, eofReached };

// Anything with a scheme is an address; the rest a local path.
bool isAddress(const QString& source)
{
    // An absolute path begins with a slash and cannot match, but a relative name such as "a:b.mp4"
    // does and counts as an address.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(source).hasMatch();
}

// The only addresses a player opens: plain http on this computer's
// loopback, where the media proxy listens.
bool isLoopbackAddress(const QString& source)
{
    const QUrl url(source, QUrl::StrictMode);
    const QString host = url.host();
    // QUrl lower-cases the scheme and gives the host of "[::1]" without its brackets. Only the two
    // literals pass, so "localhost" is refused; the port is free.
    return url.isValid() && url.scheme() == QLatin1String("http") && url.userInfo().isEmpty() &&
           (host == QLatin1String("127.0.0.1") || host == QLatin1String("::1"));
}

} // namespace

MpvPlayer::MpvPlayer(Options options, QObject* parent) : MediaPlayer(parent), _lib(std::make_unique<MpvLibrary>())
{
    if (!_lib->loaded()) {
        qCWarning(lcMedia, "the playback library is missing: %s", qPrintable(_lib->why()));
        return;
    }
    const auto setOption = [this](const char* name, const QString& value) {
        if (_lib->setOptionString(_mpv, name, value.toUtf8().constData()) < 0)
            qCWarning(lcMedia, "the playback library refused the option %s", name);
    };
    _mpv = _lib->create();
    if (!_mpv) {
        qCWarning(lcMedia, "the playback library did not start");
        return;
    }
    // Nothing from the user's mpv set-up, no scripts, no outside helpers.
    setOption("config", QStringLiteral("no"));
    setOption("load-scripts", QStringLiteral("no"));
    setOption("ytdl", QStringLiteral("no"));
    // What is opened is played, nothing it names: a "movie.mp4" that is a
    // playlist, an HLS list, an EDL or a CUE sheet would send the player to
    // any address it holds.
    setOption("access-references", QStringLiteral("no"));
    setOption("load-unsafe-playlists", QStringLiteral("no"));
    setOption("terminal", QStringLiteral("no"));
    setOption("input-default-bindings", QStringLiteral("no"));
    setOption("osc", QStringLiteral("no"));
    setOption("idle", QStringLiteral("yes"));
    // At the end the file stays open and eof-reached turns true, so _ended is set from that
    // property and a seek back still works.
    setOption("keep-open", QStringLiteral("yes"));
    setOption("vo", options.video ? QStringLiteral("libmpv") : QStringLiteral("null"));
    setOption("ao", options.audioOutput);
    // Options such as config and load-scripts take effect only when set before this call.
    if (_lib->initialize(_mpv) < 0) {
        _lib->terminateDestroy(_mpv);
        _mpv = nullptr;
        qCWarning(lcMedia, "the playback library did not initialise");
        return;
    }
    _lib->observeProperty(_mpv, timePos, "time-pos", MPV_FORMAT_DOUBLE);
    _lib->observeProperty(_mpv, duration, "duration", MPV_FORMAT_DOUBLE);
    _lib->observeProperty(_mpv, paused, "pause", MPV_FORMAT_FLAG);
    _lib->observeProperty(_mpv, eofReached, "eof-reached", MPV_FORMAT_FLAG);
    // mpv may call this from any of its threads and forbids calls to its API inside it, so the
    // work is queued; Qt drops a queued call whose player is gone.
    _lib->setWakeupCallback(
        _mpv,
        [](void* self) {
            auto* player = static_cast<MpvPlayer*>(self);
            QMetaObject::invokeMethod(
                player, [player] { player->drainEvents(); }, Qt::QueuedConnection);
        },
        this);
    if (options.video) {
        const char* software = MPV_RENDER_API_TYPE_SW;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(software)},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (_lib->renderContextCreate(&_render, _mpv, params) < 0) {
            _render = nullptr;
        } else {
            _lib->renderContextSetUpdateCallback(
                _render,
                [](void* self) {
                    auto* player = static_cast<MpvPlayer*>(self);
                    QMetaObject::invokeMethod(
                        player, [player] { player->takeRenderUpdate(); }, Qt::QueuedConnection);
                },
                this);
        }
    }
}

// The callbacks are cleared first so that mpv cannot post to a dying object, and the render
// context must be freed before the handle it was made from. _lib is a member and outlives this
// body, so the function pointers still hold.
MpvPlayer::~MpvPlayer()
{
    if (!_mpv)
        return;
    _lib->setWakeupCallback(_mpv, nullptr, nullptr);
    if (_render) {
        _lib->renderContextSetUpdateCallback(_render, nullptr, nullptr);
        _lib->renderContextFree(_render);
    }
    _lib->terminateDestroy(_mpv);
}

QCoro::Task<bool> MpvPlayer::open(QString source, bool play)
{
    if (!_mpv)
        co_return false;
    if (isAddress(source) && !isLoopbackAddress(source)) {
        qCWarning(lcMedia, "the player opens only local files and the loopback media proxy");
        co_return false;
    }
    const QString address =
        isAddress(source) ? source : QUrl::fromLocalFile(QFileInfo(source).absoluteFilePath()).toString();
    // Pause belongs to the player and not to the file, so setting it before loadfile keeps a
    // source opened with PLAY false from starting for a moment.
    setPaused(!play);
    const QByteArray url = address.toUtf8();
    const char* command[] = {"loadfile", url.constData(), "replace", nullptr};
    if (_lib->command(_mpv, command) < 0)
        co_return false;
    // The signal is emitted from a queued call on this thread, so it cannot fire between the
    // command and this wait. Past the limit the result is empty and counts as false.
    auto loading = qCoro(this, &MpvPlayer::loadFinished, kOpenLimit);
    const std::optional<bool> opened = co_await std::move(loading);
    co_return opened.value_or(false);
}

void MpvPlayer::play()
{
    setPaused(false);
}

void MpvPlayer::pause()
{
    setPaused(true);
}

void MpvPlayer::setPaused(bool paused)
{
    if (!_mpv)
        return;
    int flag = paused ? 1 : 0;
    // _paused is left alone here and follows when the property change comes back, so playing()
    // lags by a moment.
    _lib->setProperty(_mpv, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::seek(qint64 ms)
{
    if (!_mpv || !_loaded)
        return;
    // mpv wants seconds: 83456 ms becomes "83.456", with a point whatever the locale.
    const QByteArray seconds = QByteArray::number(double(ms) / 1000.0, 'f', 3);
    const char* command[] = {"seek", seconds.constData(), "absolute", nullptr};
    _lib->command(_mpv, command);
    _positionMs = ms;
    _ended = false;
    emit changed();
}

void MpvPlayer::takeRenderUpdate()
{
    if (!_render)
        return;
    // The renderer calls back for other changes too (a new output size, a
    // redraw); only a decoded picture makes a frame to show.
    if ((_lib->renderContextUpdate(_render) & MPV_RENDER_UPDATE_FRAME) == 0)
        return;
    _hasFrame = true;
    emit frameReady();
}

QImage MpvPlayer::frame(QSize size)
{
    if (!_render || size.isEmpty())
        return {};
    QImage image(size, QImage::Format_RGBX8888);
    image.fill(Qt::black);
    int pixels[2] = {size.width(), size.height()};
    size_t stride = size_t(image.bytesPerLine());
    char format[] = "rgb0";
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, pixels},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (_lib->renderContextRender(_render, params) < 0)
        return {};
    // mpv leaves the padding byte at 0, which Qt would read as a clear
    // pixel: every pixel is opaque.
    for (int y = 0; y < image.height(); ++y) {
        // A pixel takes four bytes, the fourth being padding: for x = 2 that is byte 11 of the
        // line.
        uchar* line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            line[4 * x + 3] = 0xff;
    }
    return image;
}

void MpvPlayer::drainEvents()
{
    // One wake-up may stand for several events, so the queue is read until empty; the zero timeout
    // keeps it from blocking the thread.
    while (_mpv) {
        mpv_event* event = _lib->waitEvent(_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        switch (event->event_id) {
        case MPV_EVENT_FILE_LOADED:
            _loaded = true;
            _ended = false;
            emit loadFinished(true);
            emit changed();
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<mpv_event_end_file*>(event->data);
            if (end->reason == MPV_END_FILE_REASON_ERROR && !_loaded)
                emit loadFinished(false);
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* property = static_cast<mpv_event_property*>(event->data);
            // A property without a value arrives with format none and fits neither branch, so the
            // last value stands.
            if (property->format == MPV_FORMAT_DOUBLE) {
                // Half a millisecond is added below to round instead of cut: 1.2346 s gives 1235.1
                // and so 1235 ms.
                const double seconds = *static_cast<double*>(property->data);
                if (event->reply_userdata == timePos)
                    _positionMs = qint64(seconds * 1000.0 + 0.5);
                else if (event->reply_userdata == duration)
                    _durationMs = qint64(seconds * 1000.0 + 0.5);
            } else if (property->format == MPV_FORMAT_FLAG) {
                const bool flag = *static_cast<int*>(property->data) != 0;
                if (event->reply_userdata == paused)
                    _paused = flag;
                else if (event->reply_userdata == eofReached)
                    _ended = flag;
            }
            emit changed();
            break;
        }
        default:
            break;
        }
    }
}

} // namespace orbvane
