/*
 * Adapts a screen's Platform to the clipboard interface of the capture tools: file URLs become
 * local paths and back, pictures become bytes, and HTML and text pass straight through.
 */
#include "features/screens/platform_clipboard_access.h"

#include "features/screens/platform.h"

#include <QBuffer>

namespace orbvane {

QStringList PlatformClipboardAccess::filePaths() const
{
    QStringList paths;
    for (const QUrl& url : _platform.clipboardUrls()) {
        // Other URLs, such as a web link, are left out.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

QByteArray PlatformClipboardAccess::imageBytes() const
{
    // A drawing goes out as its SVG bytes, not as PNG; clipboardImage() would give a null image
    // for it.
    if (QByteArray svg = _platform.clipboardSvg(); !svg.isEmpty())
        return svg;
    const QImage image = _platform.clipboardImage();
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString PlatformClipboardAccess::html() const
{
    return _platform.clipboardHtml();
}

QString PlatformClipboardAccess::text() const
{
    return _platform.clipboardText();
}

void PlatformClipboardAccess::setFilePaths(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    _platform.setClipboardUrls(urls);
}

} // namespace orbvane
