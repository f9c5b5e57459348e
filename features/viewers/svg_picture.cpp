#include "features/viewers/svg_picture.h"

#include "core/concurrency/executors.h"

#include <QCoroSignal>
#include <QFile>
#include <QFutureWatcher>
#include <QPainter>
#include <QSvgRenderer>

namespace orbvane {
namespace {

QImage drawSvgFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > SvgLimits{}.maxBytes)
        return {};
    return drawSvgPicture(file.readAll());
}

QCoro::Task<QImage> awaitDrawingWithin(QFuture<QImage> drawing, std::chrono::milliseconds deadline)
{
    QFutureWatcher<QImage> watcher;
    watcher.setFuture(drawing);
    if (!drawing.isFinished()) {
        auto ending = qCoro(&watcher, &QFutureWatcherBase::finished, deadline);
        if (!(co_await std::move(ending)))
            co_return QImage();
    }
    co_return drawing.result();
}

} // namespace

QImage drawSvgPicture(const QByteArray& svg, int side, const SvgLimits& limits)
{
    if (!svgWithinCost(svg, limits))
        return {};
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    QSizeF natural = renderer.defaultSize();
    if (natural.isEmpty())
        natural = renderer.viewBoxF().size();
    if (natural.isEmpty())
        natural = QSizeF(side, side);
    const QSizeF fitted = natural.scaled(QSizeF(side, side), Qt::KeepAspectRatio);
    QImage picture(std::max(1, qRound(fitted.width())), std::max(1, qRound(fitted.height())),
                   QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), picture.size()));
    painter.end();
    return picture;
}

QCoro::Task<QImage> drawSvgFileWithin(Executors& executors, QString path, std::chrono::milliseconds deadline)
{
    auto drawing = awaitDrawingWithin(executors.runCpu([path] { return drawSvgFile(path); }), deadline);
    co_return co_await std::move(drawing);
}

QCoro::Task<QImage> drawSvgDataWithin(Executors& executors, QByteArray svg, std::chrono::milliseconds deadline)
{
    auto drawing = awaitDrawingWithin(executors.runCpu([svg] { return drawSvgPicture(svg); }), deadline);
    co_return co_await std::move(drawing);
}

} // namespace orbvane
