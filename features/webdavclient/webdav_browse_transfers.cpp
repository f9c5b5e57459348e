/*
 * Runs the browser's paste, drop, upload, save and share requests as coroutines on the event loop.
 * The model emits operationRequested, dispatch picks a flow by its name, and tracked counts it
 * until it ends. Whatever brings files in goes through put and then reloads the folder; a save
 * walks remote folders through saveEntryAt, with one set of written paths shared by the whole run
 * so that its items do not overwrite each other. The screen can close while a flow is suspended,
 * so the flows hold a QPointer to this object and end early once it is null. Results and failures
 * reach the user as snacks of the model.
 */
#include "features/webdavclient/webdav_browse_transfers.h"

#include "core/capture/capture_names.h"
#include "core/capture/clipboard_access.h"
#include "core/capture/clipboard_entries.h"
#include "core/capture/clipboard_paste_queue.h"
#include "core/diagnostics/error_reporter.h"
#include "core/files/folder_names.h"
#include "core/util/app_error.h"
#include "core/util/hidden_characters.h"
#include "core/webdav/webdav_dav_client.h"
#include "core/webdav/webdav_exception.h"
#include "core/webdavclient/webdav_download_folder.h"
#include "features/capture/capture_pages.h"
#include "features/screens/platform.h"
#include "features/webdavclient/webdav_browse_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace orbvane {
namespace {

// A remote tree deeper than this is refused: a server that lists a folder
// inside itself would otherwise be followed for ever.
constexpr int kMaxSaveDepth = 64;

// The last "/"-separated part of PATH.
QString baseName(const QString& path)
{
    // Empty parts are skipped, so "/a/b/" gives "b" rather than an empty name; "/" alone gives an
    // empty string.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

QString withoutSlash(QString href)
{
    // Takes off every trailing slash: "/dav/a//" becomes "/dav/a", and "/" becomes empty.
    // saveEntryAt compares hrefs in this form, where a folder is the same with or without its
    // slash.
    while (href.endsWith(QLatin1Char('/')))
        href.chop(1);
    return href;
}

// What lstat says of PATH: 'l' a link, 'd' a folder, 'f' anything else,
// '-' nothing there.
char kindAt(const QString& path)
{
    struct stat info {};
    // lstat does not follow a link, so a link to a folder answers 'l' and not 'd'; ensureOwnFolder
    // depends on that. Whatever makes lstat fail, a refused permission too, gives '-'.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return '-';
    if (S_ISLNK(info.st_mode))
        return 'l';
    return S_ISDIR(info.st_mode) ? 'd' : 'f';
}

// FOLDER as a real folder of its own: made when missing; a link or a file
// in its place is refused, so nothing is written through it.
void ensureOwnFolder(const QString& folder)
{
    const char kind = kindAt(folder);
    if (kind == 'd')
        return;
    // A link or a file throws before mkdir is tried. mkdir makes one level only, so the parent
    // must be there already, and it fails if something took the name after the lstat.
    if (kind != '-' || !QDir().mkdir(folder))
        throw AppError(QStringLiteral("Cannot make the folder ") + folder);
}

// Where a save puts NAME in FOLDER: the name itself, replacing what was
// there before the save, unless this save wrote it already; then the file
// manager's next free "name (N).ext". Remote names that meet once made
// local (repeated display names, "a\tb" and "a_b") each get their own file.
QString freeLocalPath(const QString& folder, const QString& name, QSet<QString>& written)
{
    // The test handed over looks in WRITTEN and not on the disk, so a file left by an earlier save
    // does not count as taken.
    const std::optional<QString> path =
        uniqueDestination(folder, name, [&written](const QString& candidate) { return written.contains(candidate); });
    if (!path)
        throw AppError(QStringLiteral("No free name for ") + name);
    // Entered before anything is written, for folders as well as files: two remote folders whose
    // local names meet become two local folders instead of being merged.
    written.insert(*path);
    return *path;
}

} // namespace

// DEPS holds references, so the services behind them must outlive this object. The connection has
// this object as its context and ends with it. The entries in the signal are not used: save and
// share ask the model for the selection themselves.
WebDavBrowseTransfers::WebDavBrowseTransfers(Deps deps, QObject* parent) : QObject(parent), _deps(std::move(deps))
{
    connect(
        &_deps.model, &WebDavBrowseModel::operationRequested, this,
        [this](const QString& name, const QList<WebDavEntry>&, const QStringList& paths) { dispatch(name, paths); });
}

QString WebDavBrowseTransfers::safeName(const QString& name)
{
    QString out = withoutHiddenCharacters(name, u"_");
    for (QChar& c : out) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            c = QLatin1Char('_');
    }
    // Trimming comes before the tests for empty and for dots, so " .. " is first cut to ".." and
    // then caught below. A name such as " ../a " has already become " .._a " here and ends as
    // ".._a".
    out = out.trimmed();
    if (out.isEmpty())
        return QStringLiteral("file");
    // Only the whole names "." and ".." mean a folder; "..a" is an ordinary name and stays.
    if (out == QLatin1String(".") || out == QLatin1String(".."))
        return QStringLiteral("_");
    return out;
}

QString WebDavBrowseTransfers::downloadsDir()
{
    // A variable that is set but empty counts as unset. The folder is not checked here:
    // saveSelected makes it when it is missing.
    for (const char* variable : {"HOME", "USERPROFILE"}) {
        const QString home = qEnvironmentVariable(variable);
        if (!home.isEmpty())
            return home + QStringLiteral("/Downloads");
    }
    return QDir::tempPath();
}

QString WebDavBrowseTransfers::shareFolder() const
{
    // Must name the same subfolder as shareSelected does, or this would point away from the
    // downloaded files.
    return WebDavDownloadFolder(_deps.temp, QStringLiteral("webdav_share")).folder();
}

void WebDavBrowseTransfers::snack(const QString& text)
{
    emit _deps.model.snack(text);
}

QString WebDavBrowseTransfers::failureText(const std::exception& error, const QString& fallback)
{
    // The pointer form of the cast gives null for other types instead of throwing. Their own text
    // is not shown; the user sees the fallback.
    const auto* dav = dynamic_cast<const WebDavException*>(&error);
    return dav ? dav->message() : fallback;
}

void WebDavBrowseTransfers::failed(const std::exception& error, const QString& fallback)
{
    snack(failureText(error, fallback));
}

bool WebDavBrowseTransfers::endBusyRun(const std::optional<QString>& failure)
{
    // Busy ends on both paths, before any snack. This uses the model, so both callers test their
    // QPointer first.
    _deps.model.setBusy(false);
    if (failure) {
        snack(*failure);
        return false;
    }
    _deps.model.clearSelection();
    return true;
}

QCoro::Task<void> WebDavBrowseTransfers::reload()
{
    auto loading = _deps.model.load();
    co_await std::move(loading);
}

// Starts one flow and returns without awaiting it. PATHS matters to "drop" alone, and a name not
// listed here does nothing.
void WebDavBrowseTransfers::dispatch(const QString& name, const QStringList& paths)
{
    if (name == QLatin1String("paste")) {
        ErrorReporter::runDetached(tracked(pasteFromClipboardDetached()));
    } else if (name == QLatin1String("drop")) {
        ErrorReporter::runDetached(tracked(onDropFiles(paths)));
    } else if (name == QLatin1String("upload")) {
        ErrorReporter::runDetached(tracked(showCaptureSheet()));
    } else if (name == QLatin1String("save")) {
        ErrorReporter::runDetached(tracked(saveSelected()));
    } else if (name == QLatin1String("share")) {
        ErrorReporter::runDetached(tracked(shareSelected()));
    }
}

// QCoro starts a coroutine at the call, so TASK has already run up to its first suspension when it
// arrives; the count covers the wait for the rest. TASK is taken by value and so lives in this
// coroutine's frame.
QCoro::Task<void> WebDavBrowseTransfers::tracked(QCoro::Task<void> task)
{
    QPointer<WebDavBrowseTransfers> self(this);
    ++_running;
    try {
        co_await std::move(task);
    } catch (const std::exception&) {
        // Each flow reports its own failures; what escapes is a cut request
        // of a closing screen.
    }
    // The counter is a member: once the object is gone there is nothing left to count down.
    if (self)
        --_running;
}

// Drops the number uploaded, because tracked takes a task without a result.
QCoro::Task<void> WebDavBrowseTransfers::pasteFromClipboardDetached()
{
    auto pasting = pasteFromClipboard();
    co_await std::move(pasting);
}

QCoro::Task<void> WebDavBrowseTransfers::put(QString file, QString name)
{
    // The name is appended as it is, so currentFolder has to end with "/". Encoding keeps the name
    // one path segment: "a b#1.txt" is sent as "a%20b%231.txt", where a bare "#" would begin a
    // fragment and cut the name short.
    const QUrl url(_deps.model.currentFolder() + QString::fromLatin1(QUrl::toPercentEncoding(name)));
    auto uploading = _deps.model.client().upload(url, file);
    co_await std::move(uploading);
}

std::optional<QString> WebDavBrowseTransfers::writeTemp(const QString& name, const QByteArray& bytes) const
{
    // Only the local copy takes the safe name; the callers upload it under the name they were
    // given.
    const auto path = WebDavDownloadFolder(_deps.temp, QStringLiteral("webdav_up")).pathFor(safeName(name));
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return std::nullopt;
    return *path;
}

// --- bringing files in -----------------------------------------------------------------

QCoro::Task<int> WebDavBrowseTransfers::pasteFromClipboard()
{
    QPointer<WebDavBrowseTransfers> self(this);
    // The queue may start this after an earlier paste, when the screen is already closed. So the
    // lambda captures the QPointer, not this, and tests it before the first use.
    auto queued = _deps.pastes.run([self]() -> QCoro::Task<int> {
        if (!self)
            co_return 0;
        auto pasting = self->pasteFromClipboardNow();
        co_return co_await std::move(pasting);
    });
    co_return co_await std::move(queued);
}

QCoro::Task<int> WebDavBrowseTransfers::pasteFromClipboardNow()
{
    QPointer<WebDavBrowseTransfers> self(this);
    // Files copied in a file manager that are all folders: there is
    // something to paste, but nothing an upload can take.
    const QStringList copied = _deps.clipboard.filePaths();
    // isFile is false for a folder and also for a path that no longer exists. One regular file
    // among the copied paths is enough to go on.
    const bool onlyFolders = !copied.isEmpty() && std::none_of(copied.begin(), copied.end(), [](const QString& path) {
        return QFileInfo(path).isFile();
    });
    if (onlyFolders) {
        snack(_deps.texts.wcSaveFailed());
        co_return 0;
    }
    ClipboardReadOptions options;
    // Asked anew at each paste, so a changed setting counts at once; without a callback the
    // formats are "jpg" and "txt".
    options.imageFormat = _deps.imageFormat ? _deps.imageFormat() : QStringLiteral("jpg");
    options.textFormat = _deps.textFormat ? _deps.textFormat() : QStringLiteral("txt");
    options.buildArchive = _deps.buildArchive;
    auto reading = readClipboardEntries(_deps.clipboard, _deps.clock, std::move(options));
    const QList<ClipboardEntry> entries = co_await std::move(reading);
    if (!self)
        co_return 0;
    if (entries.isEmpty()) {
        snack(_deps.texts.fbClipboardEmpty());
        co_return 0;
    }
    int uploaded = 0;
    for (const ClipboardEntry& entry : entries) {
        try {
            // A source entry is a file of the user's: it is uploaded from where it lies and never
            // removed. An entry held as bytes needs a temporary file first, and that one is
            // deleted after its upload.
            if (entry.isSource()) {
                // The file may have gone since it was copied; it is then passed over and not
                // counted.
                if (!QFileInfo(entry.sourcePath).isFile())
                    continue;
                auto putting = put(entry.sourcePath, baseName(entry.sourcePath));
                co_await std::move(putting);
            } else {
                const std::optional<QString> file = writeTemp(entry.fileName, entry.bytes);
                if (!file)
                    continue;
                auto putting = put(*file, entry.fileName);
                co_await std::move(putting);
                QFile::remove(*file);
            }
            ++uploaded;
        } catch (const std::exception&) {
            // This entry is skipped; the next one goes on.
        }
        // Reached after a success and after a caught failure alike, since the object can vanish
        // during either.
        if (!self)
            co_return uploaded;
    }
    // Nothing went up, so the folder is as it was and needs no reload. With two of three entries
    // uploaded the flow goes on and the last snack tells 2.
    if (uploaded == 0) {
        snack(_deps.texts.wcSaveFailed());
        co_return 0;
    }
    auto reloading = reload();
    co_await std::move(reloading);
    if (self)
        snack(_deps.texts.fbPasted(uploaded));
    co_return uploaded;
}

QCoro::Task<void> WebDavBrowseTransfers::onDropFiles(QStringList paths)
{
    QPointer<WebDavBrowseTransfers> self(this);
    int uploaded = 0;
    std::optional<QString> failure;
    for (const QString& path : paths) {
        if (!QFileInfo(path).isFile())
            continue;
        try {
            auto putting = put(path, baseName(path));
            co_await std::move(putting);
            ++uploaded;
        } catch (const std::exception& error) {
            failure = failureText(error, _deps.texts.wcSaveFailed());
        }
        if (!self)
            co_return;
        // Unlike a paste, a drop stops at its first failure. With three files of which the second
        // fails, uploaded is 1, the third is not tried, the general failure is shown and the
        // folder reloads.
        if (failure)
            break;
    }
    if (failure && uploaded == 0) {
        snack(*failure);
        co_return;
    }
    // A drop cut short after some files tells so, and shows the ones that
    // went up.
    if (failure)
        snack(_deps.texts.fbOpFailed());
    if (uploaded > 0) {
        auto reloading = reload();
        co_await std::move(reloading);
    }
}

QCoro::Task<void> WebDavBrowseTransfers::showCaptureSheet()
{
    QPointer<WebDavBrowseTransfers> self(this);
    auto choosing = _deps.dialogs.chooseCapture();
    const std::optional<QString> answer = co_await std::move(choosing);
    if (!answer || !self)
        co_return;
    auto running = runCapture(*answer);
    co_await std::move(running);
}

// Takes the answers listed at chooseCapture and ignores others. Each row but "newfolder" is
// awaited, so an operation begun from the sheet counts as running until its upload is over.
QCoro::Task<void> WebDavBrowseTransfers::runCapture(QString answer)
{
    if (answer == QLatin1String("newfolder")) {
        emit newFolderRequested();
    } else if (answer == QLatin1String("file")) {
        auto running = uploadFiles();
        co_await std::move(running);
    } else if (answer == QLatin1String("paste")) {
        auto running = pasteFromClipboard();
        co_await std::move(running);
    } else if (answer == QLatin1String("photo")) {
        auto running = takePhotos();
        co_await std::move(running);
    } else if (answer == QLatin1String("urllink")) {
        auto running = createUrlLink();
        co_await std::move(running);
    } else if (answer == QLatin1String("textnote")) {
        auto running = createTextNote();
        co_await std::move(running);
    } else if (answer == QLatin1String("voice")) {
        auto running = recordVoice();
        co_await std::move(running);
    }
}

QCoro::Task<void> WebDavBrowseTransfers::uploadFiles()
{
    QPointer<WebDavBrowseTransfers> self(this);
    FilePickRequest request;
    request.title = _deps.texts.wcUploadFile();
    request.multiple = true;
    auto picking = _deps.platform.pickFiles(std::move(request));
    const QStringList picked = co_await std::move(picking);
    if (!self || picked.isEmpty())
        co_return;
    // One try holds the whole loop, so the first failure also ends the files after it.
    try {
        for (const QString& path : picked) {
            auto putting = put(path, QFileInfo(path).fileName());
            co_await std::move(putting);
            if (!self)
                co_return;
        }
    } catch (const std::exception& error) {
        if (self)
            failed(error, _deps.texts.wcSaveFailed());
        co_return;
    }
    auto reloading = reload();
    co_await std::move(reloading);
}

QCoro::Task<void> WebDavBrowseTransfers::takePhotos()
{
    QPointer<WebDavBrowseTransfers> self(this);
    auto shooting = _deps.pages.capturePhotosWithCamera();
    const QStringList photos = co_await std::move(shooting);
    if (!self || photos.isEmpty())
        co_return;
    int uploaded = 0;
    try {
        for (const QString& path : photos) {
            auto putting = put(path, baseName(path));
            co_await std::move(putting);
            // Removed only once its upload succeeded, and before the test of self, so an uploaded
            // photo does not stay on the disk when the screen closes meanwhile.
            QFile::remove(path);
            ++uploaded;
            if (!self)
                co_return;
        }
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        // The message is for a run in which no photo went up; after a partial one the reload below
        // shows those that did.
        if (uploaded == 0)
            failed(error, _deps.texts.wcSaveFailed());
    }
    if (uploaded > 0) {
        auto reloading = reload();
        co_await std::move(reloading);
    }
}

QCoro::Task<void> WebDavBrowseTransfers::putTempAndReload(QString file, QString name)
{
    QPointer<WebDavBrowseTransfers> self(this);
    try {
        auto putting = put(file, name);
        co_await std::move(putting);
        // Comes before the test of self so that the temporary file goes even if the screen closed
        // during the upload. A reload that throws is reported like a failed upload, though the
        // file is on the server by then.
        QFile::remove(file);
        if (!self)
            co_return;
        auto reloading = reload();
        co_await std::move(reloading);
    } catch (const std::exception& error) {
        if (self)
            failed(error, _deps.texts.wcSaveFailed());
    }
}

QCoro::Task<void> WebDavBrowseTransfers::createUrlLink()
{
    QPointer<WebDavBrowseTransfers> self(this);
    auto asking = promptWebUrl(_deps.pages);
    const std::optional<QString> address = co_await std::move(asking);
    // None both for a dismissed prompt and for an address that gives no shortcut. Content implies
    // an address, which makes the later use of *address valid.
    const std::optional<QString> content = address ? urlShortcutContent(*address) : std::nullopt;
    if (!self || !content)
        co_return;
    const QString name = urlShortcutName(*address, _deps.clock);
    const std::optional<QString> file = writeTemp(name, content->toUtf8());
    if (!file) {
        snack(_deps.texts.wcSaveFailed());
        co_return;
    }
    auto putting = putTempAndReload(*file, name);
    co_await std::move(putting);
}

QCoro::Task<void> WebDavBrowseTransfers::createTextNote()
{
    QPointer<WebDavBrowseTransfers> self(this);
    auto composing = _deps.pages.composeTextNote();
    const std::optional<TextNote> note = co_await std::move(composing);
    if (!self || !note)
        co_return;
    const std::optional<QString> file = writeTemp(note->fileName, note->text.toUtf8());
    if (!file) {
        snack(_deps.texts.wcSaveFailed());
        co_return;
    }
    auto putting = putTempAndReload(*file, note->fileName);
    co_await std::move(putting);
}

QCoro::Task<void> WebDavBrowseTransfers::recordVoice()
{
    QPointer<WebDavBrowseTransfers> self(this);
    auto recording = _deps.pages.recordVoiceToTemp();
    const std::optional<QString> path = co_await std::move(recording);
    // No path, or a path without a regular file behind it, ends the flow with no message.
    if (!self || !path || !QFileInfo(*path).isFile())
        co_return;
    // The recording is itself the temporary file, so putTempAndReload deletes it after the upload.
    auto putting = putTempAndReload(*path, baseName(*path));
    co_await std::move(putting);
}

// --- taking files out ---------------------------------------------------------------------

QCoro::Task<std::optional<QString>> WebDavBrowseTransfers::chooseDestination()
{
    QPointer<WebDavBrowseTransfers> self(this);
    const QString downloads = downloadsDir();
    auto choosing = _deps.dialogs.chooseDestination(downloads);
    const std::optional<SaveDestinationChoice> choice = co_await std::move(choosing);
    if (!self || !choice)
        co_return std::nullopt;
    if (*choice == SaveDestinationChoice::downloads)
        co_return downloads;
    auto picking = _deps.platform.pickFolder(_deps.texts.wcSaveChoose(), downloads);
    const QString picked = co_await std::move(picking);
    if (!self || picked.isEmpty())
        co_return std::nullopt;
    // Android's folder picker can answer with a content URI, which names a document of a provider
    // and not a path. The save works with lstat, mkdir and rename, which need a real path, so such
    // a folder is turned down.
    if (picked.startsWith(QLatin1String("content://"))) {
        snack(_deps.texts.wcDestNotDirect());
        co_return std::nullopt;
    }
    co_return picked;
}

QCoro::Task<void> WebDavBrowseTransfers::saveSelected()
{
    QPointer<WebDavBrowseTransfers> self(this);
    // Read before the sheet opens, so a selection that changes while the user chooses does not
    // alter what is saved.
    const QList<WebDavEntry> items = _deps.model.selectedEntries();
    if (items.isEmpty())
        co_return;
    auto choosing = chooseDestination();
    const std::optional<QString> destination = co_await std::move(choosing);
    if (!self || !destination)
        co_return;
    // Set only once the destination is known; backing out of the sheet leaves no busy state to
    // undo.
    _deps.model.setBusy(true);
    int saved = 0;
    std::optional<QString> failure;
    try {
        if (!QDir().mkpath(*destination))
            throw AppError(QStringLiteral("Cannot make the folder ") + *destination);
        // One set for all the items, so two selected entries whose local names meet are kept
        // apart. It is shared by pointer because each nested saveEntryAt holds it in its own frame
        // across suspensions.
        auto written = std::make_shared<QSet<QString>>();
        for (const WebDavEntry& item : items) {
            auto saving = saveEntryAt(item, *destination, 0, written);
            saved += co_await std::move(saving);
            if (!self)
                co_return;
        }
    } catch (const std::exception& error) {
        failure = failureText(error, _deps.texts.wcSaveFailed());
    }
    // The count is told only after a complete run. It counts files and not selected items: a
    // folder with three files adds 3, an empty one 0.
    if (self && endBusyRun(failure))
        snack(_deps.texts.wcSavedN(saved));
}

QCoro::Task<int> WebDavBrowseTransfers::saveEntryTo(WebDavEntry entry, QString folder)
{
    // Each call begins with an empty set, so a second call into the same folder may replace what
    // the first one wrote.
    auto saving = saveEntryAt(std::move(entry), std::move(folder), 0, std::make_shared<QSet<QString>>());
    co_return co_await std::move(saving);
}

QCoro::Task<int> WebDavBrowseTransfers::saveEntryAt(WebDavEntry entry, QString folder, int depth,
                                                    std::shared_ptr<QSet<QString>> written)
{
    QPointer<WebDavBrowseTransfers> self(this);
    const QString local = freeLocalPath(folder, safeName(entry.name), *written);
    if (entry.isDir) {
        // A selected item has depth 0. A folder at depth 63 is still made and its files, at depth
        // 64, are saved; a folder at depth 64 throws.
        if (depth >= kMaxSaveDepth)
            throw AppError(QStringLiteral("The folder tree is too deep: ") + entry.href);
        // Runs before the listing, so a link in the folder's place stops the save before any child
        // is written below it.
        ensureOwnFolder(local);
        auto listing = _deps.model.client().list(QUrl(entry.href));
        const QList<WebDavEntry> children = co_await std::move(listing);
        if (!self)
            co_return 0;
        int files = 0;
        const QString own = withoutSlash(entry.href);
        for (const WebDavEntry& child : children) {
            // A WebDAV listing of a folder usually holds the folder itself, as "/dav/a/" for
            // "/dav/a". Without this skip it would be saved into itself again and again until the
            // depth limit threw.
            if (withoutSlash(child.href) == own)
                continue;
            auto saving = saveEntryAt(child, local, depth + 1, written);
            files += co_await std::move(saving);
            if (!self)
                co_return files;
        }
        co_return files;
    }
    // The body goes to a hidden name of its own first: a download that fails
    // leaves the file of that name as it was, and the rename replaces a link
    // of that name instead of writing where it points.
    const QString temporary = QDir(folder).filePath(
        QStringLiteral(".orbvane-save-%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
    // The size listed bounds the body: a server that sends more, or never
    // stops, fails the save instead of filling the disk.
    auto downloading = _deps.model.client().download(QUrl(entry.href), temporary, std::nullopt, entry.size);
    // A failure is not caught here: it passes up through the enclosing folders and ends the whole
    // save. Files already renamed into place stay.
    co_await std::move(downloading);
    std::error_code renameError;
    // The standard rename is used because QFile::rename refuses a target that exists. Both names
    // lie in the same folder, so this is a plain rename within one file system and not a copy.
    std::filesystem::rename(QFile::encodeName(temporary).toStdString(), QFile::encodeName(local).toStdString(),
                            renameError);
    if (renameError) {
        // Fails, for one, when LOCAL is an existing folder, which a file cannot replace. The
        // hidden file is then removed rather than left behind.
        QFile::remove(temporary);
        throw AppError(QStringLiteral("Cannot write ") + local);
    }
    co_return 1;
}

QCoro::Task<void> WebDavBrowseTransfers::shareSelected()
{
    QPointer<WebDavBrowseTransfers> self(this);
    QList<WebDavEntry> files;
    for (const WebDavEntry& entry : _deps.model.selectedEntries()) {
        // Folders are left out of a share. A selection of folders alone ends below before busy is
        // set.
        if (!entry.isDir)
            files.append(entry);
    }
    if (files.isEmpty())
        co_return;
    _deps.model.setBusy(true);
    const WebDavDownloadFolder shareFolder(_deps.temp, QStringLiteral("webdav_share"));
    QStringList downloaded;
    QSet<QString> written;
    std::optional<QString> failure;
    try {
        for (const WebDavEntry& entry : files) {
            const std::optional<QString> first = shareFolder.pathFor(safeName(entry.name));
            if (!first)
                throw AppError(QStringLiteral("The share folder cannot be made"));
            // The path is taken apart and its name chosen again against WRITTEN, so entries whose
            // safe names meet do not land in one file. A file left from an earlier share does not
            // count as taken.
            const QString path = freeLocalPath(QFileInfo(*first).path(), QFileInfo(*first).fileName(), written);
            auto downloading = _deps.model.client().download(QUrl(entry.href), path, std::nullopt, entry.size);
            co_await std::move(downloading);
            if (!self)
                co_return;
            WebDavDownloadFolder::settle(path);
            downloaded.append(path);
        }
    } catch (const std::exception& error) {
        failure = failureText(error, _deps.texts.wcDownloadFailed());
    }
    // The order matters: endBusyRun uses the model and may run only while this object lives. It
    // also ends the flow after a failure, so a partly downloaded set is not handed on.
    if (!self || !endBusyRun(failure))
        co_return;
    if (!downloaded.isEmpty()) {
        // Only the first file is revealed, while the signal carries the whole list.
        _deps.platform.revealInFileManager(downloaded.first());
        emit shared(downloaded);
    }
}

} // namespace orbvane
