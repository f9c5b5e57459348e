/*
 * Carries out the ways of adding to the folder on screen: picked files, photos, a voice recording,
 * a text note and a web link. Each action first waits for its page or picker, and a cancel ends it
 * quietly. It then asks the folder for its current directory, stores under a name from
 * uniqueDest() and reloads the view. Notes and links share writeText(), while captured files are
 * copied and their temporary originals removed.
 */
#include "features/capture/folder_capture_actions.h"

#include "core/capture/capture_file_copy.h"
#include "core/capture/capture_names.h"
#include "core/fileserver/file_server_paths.h"
#include "features/capture/capture_pages.h"
#include "features/screens/platform.h"

#include <QFile>
#include <QFileInfo>

namespace orbvane {
namespace {

// The last "/"-separated part of PATH.
QString lastSegment(const QString& path)
{
    // Empty parts are skipped, so "a/b/" gives "b" and "/" gives an empty string. Only "/"
    // separates.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

} // namespace

FolderCaptureActions::FolderCaptureActions(Platform& platform, CapturePages& pages, Executors& executors,
                                           const Clock& clock, AppLocalizations texts, Folder folder)
    : _platform(platform), _pages(pages), _executors(executors), _clock(clock), _texts(std::move(texts)),
      _folder(std::move(folder))
{
}

QCoro::Task<void> FolderCaptureActions::addFiles()
{
    FilePickRequest request;
    request.title = _texts.fbAddFiles();
    request.multiple = true;
    QCoro::Task<QStringList> picking = _platform.pickFiles(std::move(request));
    const QStringList picked = co_await picking;
    if (picked.isEmpty())
        co_return;
    // Read after the picker closed, so the files go to the folder that is current then, not the
    // one at the time of the tap.
    const QString dir = _folder.currentDir();
    int copied = 0;
    for (const QString& path : picked) {
        const QString name = QFileInfo(path).fileName();
        if (name.isEmpty() || !QFileInfo(path).isFile())
            continue;
        // QFile::copy() refuses to overwrite, so a destination that exists after all counts as not
        // copied. Three picks with one directory among them report at most two files.
        if (QFile::copy(path, fileserver::uniqueDest(dir, name)))
            ++copied;
    }
    QCoro::Task<void> reloading = _folder.reload(true);
    co_await reloading;
    _folder.snack(copied == 0 ? _texts.fbOpFailed() : _texts.fbAddedFiles(copied));
}

QCoro::Task<void> FolderCaptureActions::takePhotos()
{
    QCoro::Task<QStringList> camera = _pages.capturePhotosWithCamera();
    const QStringList paths = co_await camera;
    const QString dir = _folder.currentDir();
    int stored = 0;
    for (const QString& path : paths) {
        QCoro::Task<bool> copy = copyCapturedFile(_executors, path, fileserver::uniqueDest(dir, lastSegment(path)));
        if (!co_await copy)
            continue;
        // The temporary file goes only after its copy succeeded; a photo that could not be stored
        // keeps its original and the loop moves on.
        QFile::remove(path);
        ++stored;
    }
    if (stored > 0) {
        QCoro::Task<void> reloading = _folder.reload(false);
        co_await reloading;
    }
}

QCoro::Task<void> FolderCaptureActions::recordVoice()
{
    QCoro::Task<std::optional<QString>> recording = _pages.recordVoiceToTemp();
    const std::optional<QString> path = co_await recording;
    if (!path || !QFileInfo(*path).isFile())
        co_return;
    bool ok = false;
    try {
        QCoro::Task<bool> copy =
            copyCapturedFile(_executors, *path, fileserver::uniqueDest(_folder.currentDir(), lastSegment(*path)));
        ok = co_await copy;
        if (ok) {
            QFile::remove(*path);
            QCoro::Task<void> reloading = _folder.reload(false);
            co_await reloading;
        }
    } catch (const std::exception&) {
        // An exception from the copy or from the reload ends up here and leads to the same message
        // as a copy that answered false.
        ok = false;
    }
    if (!ok)
        failed();
}

QCoro::Task<void> FolderCaptureActions::createTextNote()
{
    QCoro::Task<std::optional<TextNote>> composing = _pages.composeTextNote();
    const std::optional<TextNote> note = co_await composing;
    if (!note)
        co_return;
    QCoro::Task<bool> writing = writeText(note->fileName, note->text);
    if (!co_await writing)
        failed();
}

QCoro::Task<void> FolderCaptureActions::createUrlLink()
{
    QCoro::Task<std::optional<QString>> asking = promptWebUrl(_pages);
    const std::optional<QString> url = co_await asking;
    // No address and an address without shortcut content both end as none and are dropped without
    // a message; only a failed write is reported.
    const std::optional<QString> content = url ? urlShortcutContent(*url) : std::nullopt;
    if (!content)
        co_return;
    QCoro::Task<bool> writing = writeText(urlShortcutName(*url, _clock), *content);
    if (!co_await writing)
        failed();
}

QCoro::Task<bool> FolderCaptureActions::writeText(QString name, QString text)
{
    // The name is a file name here, never a path: a typed "../x" stays in
    // the folder.
    const QString safe = lastSegment(name);
    // Taking the last segment is not enough on its own: "notes/.." still leaves "..", which names
    // a directory and is refused here.
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        co_return false;
    try {
        QFile file(fileserver::uniqueDest(_folder.currentDir(), safe));
        const QByteArray bytes = text.toUtf8();
        // NewOnly fails on an existing file, so nothing is overwritten. The written count is
        // compared with the UTF-8 bytes, not the text length: "é" is one character but two bytes.
        if (!file.open(QIODevice::NewOnly) || file.write(bytes) != bytes.size())
            co_return false;
        // Closed before the reload, so buffered text is flushed and the listing sees the file at
        // its full size.
        file.close();
        QCoro::Task<void> reloading = _folder.reload(false);
        co_await reloading;
    } catch (const std::exception&) {
        co_return false;
    }
    co_return true;
}

void FolderCaptureActions::failed()
{
    // Without a shown callback the message always appears; with one, it appears only while the
    // callback answers true.
    if (!_folder.shown || _folder.shown())
        _folder.snack(_texts.fsOpFailedGeneric());
}

} // namespace orbvane
