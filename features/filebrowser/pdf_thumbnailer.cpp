/*
 * Renders the first page of a PDF to a JPEG file and remembers that file by the PDF's path. A
 * first request starts the work on an executor and returns an empty string; ready then tells the
 * caller to ask again. The generation number ties each render to the reset before it, so late
 * results are dropped.
 */
#include "features/filebrowser/pdf_thumbnailer.h"

#include "core/concurrency/executors.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>

namespace orbvane {

QSize PdfThumbnailer::thumbnailSize(const QSizeF& page, int width)
{
    // The page fitted into WIDTH and a height of a few widths: a page of any
    // shape renders within the same number of pixels.
    const QSizeF box(width, double(width) * kMaxHeightPerWidth);
    const QSizeF fitted = page.scaled(box, Qt::KeepAspectRatio);
    // WIDTH must be at least 1. A page 10000 by 1 at width 300 has a fitted height of 0.03, which
    // rounds to 0 and is raised to 1.
    return {qBound(1, qRound(fitted.width()), width), qBound(1, qRound(fitted.height()), qRound(box.height()))};
}

PdfThumbnailer::PdfThumbnailer(Executors& executors, QObject* parent) : QObject(parent), _executors(executors) {}

QByteArray PdfThumbnailer::render(const QString& path, int width)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1)
        return {};
    const QSizeF page = document.pagePointSize(0);
    if (page.width() <= 0 || page.height() <= 0)
        return {};
    const QSize size = thumbnailSize(page, width);
    const QImage rendered = document.render(0, size);
    document.close();
    if (rendered.isNull())
        return {};
    // JPEG has no transparency, so the page is laid on white first.
    QImage flat(size, QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, rendered);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!flat.save(&buffer, "JPEG"))
        return {};
    return bytes;
}

QString PdfThumbnailer::thumbnailFor(const QString& path)
{
    if (const auto known = _files.constFind(path); known != _files.constEnd())
        return known.value();
    // The empty entry marks the path as asked for: further requests start no second render, and a
    // failed one is not tried again until reset.
    _files.insert(path, QString());
    // Within a generation the map only grows, so names do not repeat: the fifth path of generation
    // 3 gets "3-5.jpg".
    const QString target = _folder.filePath(QStringLiteral("%1-%2.jpg").arg(_generation).arg(_files.size()));
    const quint64 generation = _generation;
    QPointer<PdfThumbnailer> self(this);
    ++_rendering;
    _executors
        .runCpu([path, target] {
            const QByteArray bytes = render(path);
            QFile file(target);
            return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        })
        .then(this, [self, path, target, generation](bool written) {
            // Lowered before the generation check, since a render outdated by reset was counted
            // too.
            if (self)
                --self->_rendering;
            if (!self || generation != self->_generation || !written)
                return;
            // Stored before the signal, so a slot that asks again gets the file.
            self->_files.insert(path, target);
            emit self->ready(path);
        });
    return {};
}

void PdfThumbnailer::reset()
{
    ++_generation;
    _files.clear();
}

} // namespace orbvane
