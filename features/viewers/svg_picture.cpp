/*
 * Draws SVG into a picture whose size is chosen to keep the drawing time within a budget. The two
 * coroutines hand the work to a CPU worker and wait for it up to a deadline; both end in
 * drawSvgPicture. A null image stands for each kind of failure, from an unreadable file to a
 * missed deadline.
 */
#include "features/viewers/svg_picture.h"

#include "core/concurrency/executors.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orbvane {
namespace {

QImage drawSvgFile(const QString& path)
{
    QFile file(path);
    // The size is checked before reading, so an oversized file is not loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > SvgLimits{}.maxBytes)
        return {};
    return drawSvgPicture(file.readAll());
}

QCoro::Task<QImage> awaitDrawingWithin(QFuture<QImage> drawing, std::chrono::milliseconds deadline)
{
    // The watcher lives in the coroutine's frame and so outlasts the wait. A drawing that has
    // already finished skips the wait and is read at once.
    QFutureWatcher<QImage> watcher;
    watcher.setFuture(drawing);
    if (!drawing.isFinished()) {
        auto ending = qCoro(&watcher, &QFutureWatcherBase::finished, deadline);
        if (!(co_await std::move(ending)))
            co_return QImage();
    }
    co_return drawing.result();
}

// SVG drawn on transparent to fit SIDE x SIDE pixels, and how long that
// took.
std::pair<QImage, qint64> timedSvgDrawing(QSvgRenderer& renderer, const QSizeF& natural, int side)
{
    QElapsedTimer timer;
    timer.start();
    const QSizeF fitted = natural.scaled(QSizeF(side, side), Qt::KeepAspectRatio);
    // A very flat drawing still needs one pixel: 1000 x 1 fitted to 64 is 0.064 high and would
    // round to 0, a null image.
    QImage picture(std::max(1, qRound(fitted.width())), std::max(1, qRound(fitted.height())),
                   QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), picture.size()));
    painter.end();
    return {picture, timer.elapsed()};
}

} // namespace

QImage drawSvgPicture(const QByteArray& svg, int side, const SvgLimits& limits)
{
    // The cost is judged on the raw bytes, before the renderer parses them.
    if (!svgWithinCost(svg, limits))
        return {};
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    // The shape comes from the drawing's own size, then its view box, and failing both it is taken
    // as square.
    QSizeF natural = renderer.defaultSize();
    if (natural.isEmpty())
        natural = renderer.viewBoxF().size();
    if (natural.isEmpty())
        natural = QSizeF(side, side);
    // What a drawing costs grows with its elements and with the pixels
    // they cover, which the XML does not tell (a few hundred large shapes
    // in layers take seconds at full size). Two small drawings tell both
    // parts; the picture is then as large as the time budget allows.
    const qint64 budget = kSvgDrawBudget.count();
    const auto [small, smallMs] = timedSvgDrawing(renderer, natural, kSvgProbeSide);
    // A first drawing slower than 750 ms leaves too little of the 1500 ms for a second one and the
    // final picture.
    if (smallMs > budget / 2 || side <= kSvgProbeSide)
        return smallMs > budget / 2 ? QImage() : small;
    const int probe = std::min(side, 2 * kSvgProbeSide);
    auto [picture, probeMs] = timedSvgDrawing(renderer, natural, probe);
    // Takes time as a fixed part plus a part per pixel. If 64 takes 5 ms and 128 takes 17 ms, 12
    // ms over 12,288 pixels is about 0.00098 ms each and the fixed part is 1 ms. That leaves 1477
    // ms, which pays for a side of 1229. The side is above 64 here, so the divisor is positive.
    const double perPixel =
        std::max(0.0, double(probeMs - smallMs)) / (double(probe) * probe - double(kSvgProbeSide) * kSvgProbeSide);
    const double fixed = std::max(0.0, double(smallMs) - perPixel * kSvgProbeSide * kSvgProbeSide);
    const double left = double(budget - smallMs - probeMs) - fixed;
    const int affordable = perPixel > 0 ? int(std::sqrt(std::max(0.0, left) / perPixel)) : side;
    const int fitted = std::min(side, affordable);
    // The probe is already as large as the budget allows, so it is returned instead of drawing
    // again.
    if (fitted <= probe)
        return picture;
    return timedSvgDrawing(renderer, natural, fitted).first;
}

QCoro::Task<QImage> drawSvgFileWithin(Executors& executors, QString path, std::chrono::milliseconds deadline)
{
    // The worker's job holds its own copy of the path, because it may still run after the deadline
    // has ended this coroutine.
    auto drawing = awaitDrawingWithin(executors.runCpu([path] { return drawSvgFile(path); }), deadline);
    co_return co_await std::move(drawing);
}

QCoro::Task<QImage> drawSvgDataWithin(Executors& executors, QByteArray svg, std::chrono::milliseconds deadline)
{
    auto drawing = awaitDrawingWithin(executors.runCpu([svg] { return drawSvgPicture(svg); }), deadline);
    co_return co_await std::move(drawing);
}

} // namespace orbvane
