/*
 * Turns the clipboard into files in two steps: reading makes a list of entries in memory, and
 * writing puts them into a folder under free names. saveClipboardToNotes joins the two for the
 * notes folder. Reading tries files, image, CF_HTML and text in that order and stops at the first
 * that yields something; an error in one of the first three counts as nothing found and leads on
 * to the next.
 */
#include "core/capture/clipboard_entries.h"

#include "core/capture/capture_file_copy.h"
#include "core/capture/capture_names.h"
#include "core/capture/cf_html.h"
#include "core/capture/clipboard_access.h"
#include "core/capture/clipboard_names.h"
#include "core/fileserver/file_server_paths.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QUrl>

#include <exception>

namespace orbvane {
namespace {

constexpr int kJpegQuality = 90;

QString bareStamp(const Clock& clock)
{
    // The one-letter extension is only there to be cut off again: ".x" is the two characters
    // chopped, which leaves the plain stamp.
    return captureFileName(clock, QStringLiteral("x")).chopped(2);
}

QList<ClipboardEntry> fileEntries(const ClipboardAccess& clipboard)
{
    QList<ClipboardEntry> out;
    for (const QString& path : clipboard.filePaths()) {
        // Folders and paths that no longer exist are dropped. When nothing else was on the list it
        // comes back empty, and the reader goes on to the image.
        if (QFileInfo(path).isFile())
            out.append(ClipboardEntry{.sourcePath = path});
    }
    return out;
}

// Whether BYTES are an SVG drawing, told by content as an image reader
// tells it: decoding one to find out costs what drawing it costs, which a
// small file can make minutes.
bool isSvgData(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (format == "svg" || format == "svgz")
        return true;
    // Text that no reader recognises still counts as a drawing when "<svg" stands in its first
    // 4096 bytes, in either letter case; this also covers a run without an SVG image plugin.
    return format.isEmpty() && bytes.left(4096).toLower().contains("<svg");
}

std::optional<ClipboardEntry> imageEntry(const ClipboardAccess& clipboard, const Clock& clock, const QString& format)
{
    const QByteArray bytes = clipboard.imageBytes();
    if (bytes.isEmpty())
        return std::nullopt;
    // A drawing is kept as it came, never drawn here.
    if (isSvgData(bytes))
        return ClipboardEntry{.fileName = captureFileName(clock, QStringLiteral("svg")), .bytes = bytes};
    const QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return ClipboardEntry{.fileName = captureFileName(clock, QStringLiteral("png")), .bytes = bytes};
    // Any format other than exactly "png" means JPEG.
    const bool png = format == QLatin1String("png");
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, png ? "png" : "jpeg");
    if (!png)
        writer.setQuality(kJpegQuality);
    // JPEG has no alpha channel, so the image is brought to plain RGB first; PNG is written as
    // decoded and keeps its transparency. A failed write throws, and readClipboardEntries then
    // goes on to the HTML and the text.
    if (!writer.write(png ? image : image.convertToFormat(QImage::Format_RGB32)))
        throw std::runtime_error(writer.errorString().toStdString());
    return ClipboardEntry{.fileName = captureFileName(clock, png ? QStringLiteral("png") : QStringLiteral("jpg")),
                          .bytes = encoded};
}

ClipboardEntry textEntry(const QString& text, const Clock& clock, const QString& format)
{
    // urlShortcutContent doubles as the test for a link: it gives nothing unless the whole text is
    // one web address, and the text is then saved as a note.
    if (const std::optional<QString> shortcut = urlShortcutContent(text)) {
        QString host = QUrl(text).host();
        const qsizetype www = host.indexOf(QLatin1String("www."));
        if (www >= 0)
            host.remove(www, 4);
        QString name = bareStamp(clock);
        // When cleaning leaves nothing of the host, the name is the stamp alone.
        if (const std::optional<QString> title = sanitizeCaptureName(host))
            name += QStringLiteral(" - ") + *title;
        return ClipboardEntry{.fileName = name + QStringLiteral(".url"), .bytes = shortcut->toUtf8()};
    }
    const QString ext = format == QLatin1String("md") ? QStringLiteral("md") : QStringLiteral("txt");
    return ClipboardEntry{.fileName = captureFileName(clock, ext), .bytes = text.toUtf8()};
}

} // namespace

QCoro::Task<QList<ClipboardEntry>> readClipboardEntries(ClipboardAccess& clipboard, Clock& clock,
                                                        ClipboardReadOptions options)
{
    // The clipboard and the clock are references, so both must live until the task has finished.
    // The options are taken by value and stay in the coroutine's frame while the archive is being
    // built.
    QList<ClipboardEntry> entries;
    try {
        entries = fileEntries(clipboard);
        if (!entries.isEmpty())
            co_return entries;
    } catch (const std::exception&) {
        entries.clear();
    }
    try {
        if (std::optional<ClipboardEntry> image = imageEntry(clipboard, clock, options.imageFormat))
            co_return QList<ClipboardEntry>{*image};
    } catch (const std::exception&) {
        // On to the HTML and the text.
    }
    std::optional<ClipboardEntry> archive;
    try {
        const QString raw = clipboard.html();
        // Only CF_HTML (with its "Version:" header) is archived; this
        // desktop's clipboard offers plain HTML, which falls through to the
        // text below.
        if (!raw.trimmed().isEmpty() && raw.startsWith(QLatin1String("Version:")) && options.buildArchive) {
            const QString html = stripCfHtmlHeader(raw);
            QString base = bareStamp(clock);
            if (const std::optional<QString> title = titleFromHtml(html))
                base += QStringLiteral(" - ") + *title;
            // The address is read from the raw text, since the stripped HTML no longer has the
            // header that holds it.
            QCoro::Task<QByteArray> building = options.buildArchive(html, sourceUrlFromCfHtml(raw));
            const QByteArray bytes = co_await building;
            archive = ClipboardEntry{.fileName = base + QStringLiteral(".mht"), .bytes = bytes};
        }
    } catch (const std::exception&) {
        // A page that cannot be archived is not lost: with no archive set, the text below is
        // tried.
        archive.reset();
    }
    if (archive)
        co_return QList<ClipboardEntry>{*archive};
    // Trimming also lets a link copied with a trailing line break pass as a link, which must not
    // contain white space.
    const QString text = clipboard.text().trimmed();
    if (text.isEmpty())
        co_return QList<ClipboardEntry>{};
    co_return QList<ClipboardEntry>{textEntry(text, clock, options.textFormat)};
}

int writeClipboardEntries(const QList<ClipboardEntry>& entries, const QString& folder)
{
    int written = 0;
    for (const ClipboardEntry& entry : entries) {
        if (entry.isSource()) {
            // Checked again, because the file may have gone since the clipboard was read.
            if (!QFileInfo(entry.sourcePath).isFile())
                continue;
            const QString name = QFileInfo(entry.sourcePath).fileName();
            if (name.isEmpty() || !QFile::copy(entry.sourcePath, fileserver::uniqueDest(folder, name)))
                continue;
            ++written;
            continue;
        }
        // Only the last part of the name is used, so "a/b.txt" is written as "b.txt" and an entry
        // cannot leave the folder by its name.
        const QString name = QFileInfo(entry.fileName).fileName();
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        QFile file(fileserver::uniqueDest(folder, name));
        // NewOnly refuses a file that has appeared since uniqueDest chose the name, so nothing is
        // overwritten. A short write counts as a failure.
        if (!file.open(QIODevice::NewOnly) || file.write(entry.bytes) != entry.bytes.size()) {
            // An open file is one made here, so its partial content is removed; if opening failed,
            // whatever bears that name is left alone.
            if (file.isOpen())
                file.remove();
            continue;
        }
        ++written;
    }
    return written;
}

QCoro::Task<int> saveClipboardToNotes(ClipboardAccess& clipboard, Clock& clock, QString root,
                                      ClipboardReadOptions options)
{
    if (root.isEmpty())
        co_return 0;
    QCoro::Task<QList<ClipboardEntry>> reading = readClipboardEntries(clipboard, clock, std::move(options));
    const QList<ClipboardEntry> entries = co_await reading;
    // The folder is made only after this check, so an empty clipboard leaves no new notes folder
    // behind.
    if (entries.isEmpty())
        co_return 0;
    const QString notes = notesFolderOf(root);
    if (!ensureFolder(notes))
        co_return 0;
    co_return writeClipboardEntries(entries, notes);
}

void copyFilesToClipboard(ClipboardAccess& clipboard, const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    try {
        clipboard.setFilePaths(paths);
    } catch (const std::exception&) {
        // Nothing to tell: the clipboard keeps what it had.
    }
}

} // namespace orbvane
