/*
 * Reads files, images, HTML and text from the desktop clipboard and can put a list of files on it.
 * Each reader fetches the current data anew and answers with an empty value when the clipboard or
 * the wanted kind is absent; the writer throws without a clipboard.
 */
#include "features/capture/qt_clipboard_access.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <stdexcept>

namespace orbvane {
namespace {

// The clipboard owns the returned data and may replace it when its content changes, so use it at
// once and do not keep the pointer.
const QMimeData* clipboardData()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData() : nullptr;
}

} // namespace

QStringList QtClipboardAccess::filePaths() const
{
    QStringList paths;
    const QMimeData* data = clipboardData();
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        // Links to remote places are dropped, so a web address copied as a URL yields no path.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

QByteArray QtClipboardAccess::imageBytes() const
{
    const QMimeData* data = clipboardData();
    if (!data)
        return {};
    // The bytes as offered, so an image the codec cannot read is still kept.
    for (const QString& format : data->formats()) {
        // The first image format in the offered order wins: with text/html, image/jpeg, image/png
        // the JPEG bytes are returned, so callers can't assume PNG.
        if (format.startsWith(QLatin1String("image/")))
            return data->data(format);
    }
    if (!data->hasImage())
        return {};
    // Reached when an image is offered without an image/ format; it is then encoded as PNG in
    // memory.
    const QImage image = qvariant_cast<QImage>(data->imageData());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString QtClipboardAccess::html() const
{
    const QMimeData* data = clipboardData();
    return data && data->hasHtml() ? data->html() : QString();
}

QString QtClipboardAccess::text() const
{
    const QMimeData* data = clipboardData();
    return data && data->hasText() ? data->text() : QString();
}

void QtClipboardAccess::setFilePaths(const QStringList& paths)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw std::runtime_error("no clipboard");
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    clipboard->setMimeData(data);
}

} // namespace orbvane
