/*
 * Opens the camera page and copies the files it returns into the notes folder. shoot runs both
 * steps and answers how many copies succeeded; saveAll does the second step alone. The copies run
 * one after another, and one CaptureSeries names them all from a single moment.
 */
#include "core/capture/photo_capture.h"

#include "core/capture/capture_file_copy.h"
#include "core/capture/capture_names.h"
#include "core/capture/capture_series.h"
#include "core/util/clock.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace orbvane {

PhotoCapture::PhotoCapture(CameraPage camera, const Clock& clock, Executors& executors)
    : _camera(std::move(camera)), _clock(clock), _executors(executors)
{
}

QCoro::Task<int> PhotoCapture::shoot(QString root)
{
    if (_busy)
        co_return 0;
    _busy = true;
    QStringList paths;
    try {
        QCoro::Task<QStringList> page = _camera();
        paths = co_await page;
    } catch (...) {
        // Without this reset a failed camera page would make each later shoot answer 0.
        _busy = false;
        throw;
    }
    // _busy covers the camera page only; saving starts after it is cleared.
    _busy = false;
    QCoro::Task<QStringList> saving = saveAll(std::move(paths), std::move(root));
    const QStringList saved = co_await saving;
    co_return static_cast<int>(saved.size());
}

QCoro::Task<QStringList> PhotoCapture::saveAll(QStringList paths, QString root)
{
    QStringList saved;
    if (paths.isEmpty() || root.isEmpty())
        co_return saved;
    const QString notes = notesFolderOf(root);
    if (!ensureFolder(notes))
        co_return saved;
    CaptureSeries series(QDateTime::fromMSecsSinceEpoch(_clock.nowMs()).toLocalTime());
    for (const QString& path : paths) {
        const QString suffix = QFileInfo(path).suffix().toLower();
        const QString ext = suffix.isEmpty() || suffix == QLatin1String("jpg") ? QString() : suffix;
        QString dest;
        // exists() follows links and is false for a dangling one, so isSymLink is needed to skip
        // that name too.
        do {
            dest = notes + QLatin1Char('/') + series.nextName(ext);
        } while (QFileInfo::exists(dest) || QFileInfo(dest).isSymLink());
        QCoro::Task<bool> copy = copyCapturedFile(_executors, path, dest);
        // A failed copy leaves its temporary file in place and uses up its number.
        if (!co_await copy)
            continue;
        QFile::remove(path);
        saved.append(dest);
    }
    co_return saved;
}

} // namespace orbvane
