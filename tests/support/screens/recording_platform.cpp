/*
 * Stands in for the desktop by noting requests in _calls and answering from members the test has
 * set. The clipboard setters share one path: record the call, empty all four stored forms, then
 * store the new ones, so a read finds no leftovers of an earlier write.
 */
#include "tests/support/screens/recording_platform.h"

namespace orbvane::test {

bool RecordingPlatform::openUrl(const QUrl& url)
{
    _calls.append({QStringLiteral("openUrl"), {url}});
    return handlersAvailable;
}

void RecordingPlatform::setClipboardText(const QString& text)
{
    _calls.append({QStringLiteral("setClipboardText"), {text}});
    clearClipboard();
    _text = text;
}

void RecordingPlatform::setClipboardUrls(const QList<QUrl>& urls)
{
    // The list is wrapped as one QVariant, so the call has a single argument however many URLs it
    // holds.
    _calls.append({QStringLiteral("setClipboardUrls"), {QVariant::fromValue(urls)}});
    clearClipboard();
    _urls = urls;
}

void RecordingPlatform::setClipboardImage(const QImage& image)
{
    // Only the size goes into the record; the pixels can be read back through clipboardImage().
    _calls.append({QStringLiteral("setClipboardImage"), {image.size()}});
    clearClipboard();
    _image = image;
}

void RecordingPlatform::setClipboardHtml(const QString& html, const QString& text)
{
    _calls.append({QStringLiteral("setClipboardHtml"), {html, text}});
    clearClipboard();
    _html = html;
    _text = text;
}

void RecordingPlatform::clearClipboard()
{
    _text.clear();
    _urls.clear();
    _image = QImage();
    _html.clear();
}

QCoro::Task<QStringList> RecordingPlatform::pickFiles(FilePickRequest request)
{
    _calls.append(
        {QStringLiteral("pickFiles"), {request.title, request.startFolder, request.nameFilters, request.multiple}});
    // For a single pick, [a, b] gives [a], and an empty list stays empty, which stands for a
    // cancel.
    co_return request.multiple ? pickedFiles : pickedFiles.mid(0, 1);
}

QCoro::Task<QString> RecordingPlatform::pickFolder(QString title, QString startFolder)
{
    _calls.append({QStringLiteral("pickFolder"), {title, startFolder}});
    co_return pickedFolder;
}

QCoro::Task<QString> RecordingPlatform::pickSaveFile(QString title, QString suggestedName)
{
    _calls.append({QStringLiteral("pickSaveFile"), {title, suggestedName}});
    co_return pickedSaveFile;
}

bool RecordingPlatform::revealInFileManager(const QString& path)
{
    _calls.append({QStringLiteral("revealInFileManager"), {path}});
    return handlersAvailable;
}

void RecordingPlatform::notify(const QString& title, const QString& body)
{
    _calls.append({QStringLiteral("notify"), {title, body}});
}

QList<QVariantList> RecordingPlatform::callsOf(const QString& method) const
{
    QList<QVariantList> found;
    for (const Call& call : _calls) {
        if (call.method == method)
            found.append(call.args);
    }
    return found;
}

} // namespace orbvane::test
