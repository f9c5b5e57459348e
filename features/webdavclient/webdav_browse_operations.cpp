/*
 * Carries out the browser's changes on the server and its size count. Delete, move and new folder
 * follow one path: ask through the dialogs, send the request with the model's client, report
 * through the model's snack signal and load the folder again. The model destroys this object first
 * when it closes, so a live QPointer to it also means that _model can still be used; it is checked
 * after awaits for that reason. URLs are compared in decoded form but sent encoded.
 */
#include "features/webdavclient/webdav_browse_operations.h"

#include "core/webdav/webdav_dav_client.h"
#include "core/webdav/webdav_exception.h"
#include "features/webdavclient/remote_folder_picker_model.h"
#include "features/webdavclient/remote_size_model.h"
#include "features/webdavclient/webdav_browse_model.h"
#include "features/webdavclient/webdav_browse_questions.h"
#include "features/widgets/file_name_text.h"

#include <QUrl>

#include <memory>

namespace orbvane {
namespace {

constexpr int kForbidden = 403;
constexpr int kPreconditionFailed = 412;

// URL as a folder, its path decoded, so that hrefs that encode the same
// name differently compare equal.
QString folderKey(const QString& url)
{
    // "/dav/a%20b" and "/dav/a%20b/" both end up as "/dav/a b/". The closing "/" also makes prefix
    // tests stop at whole folder names. The result is for comparing only, not for requests.
    const QUrl parsed(url);
    return parsed.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment) +
           WebDavBrowseModel::folderUrl(parsed.path(QUrl::FullyDecoded));
}

// The decoded last path segment of an href: the item's name on the server.
QString hrefName(const QString& href)
{
    // "/docs/a%20b/" gives "a b", and the root gives an empty string. Callers use this and not the
    // entry's name, because load() strips hidden characters from names and the result might not
    // match the server's.
    QString path = QUrl(href).path(QUrl::FullyDecoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.section(QLatin1Char('/'), -1);
}

std::optional<int> statusOf(const std::exception& error)
{
    if (const auto* dav = dynamic_cast<const WebDavException*>(&error))
        return dav->status();
    // Other errors carry no status, and an empty optional never equals a status code, so they fall
    // through to the general messages.
    return std::nullopt;
}

} // namespace

WebDavBrowseOperations::WebDavBrowseOperations(WebDavBrowseModel& model, WebDavBrowseQuestions& dialogs,
                                               QObject* parent)
    : QObject(parent), _model(model), _dialogs(dialogs)
{
}

// Separators go first and the checks come last, so that what is left is tested: "a/b" becomes
// "ab", while "./." becomes ".." and is refused.
std::optional<QString> WebDavBrowseOperations::folderName(const QString& typed)
{
    QString name = typed;
    name.remove(QLatin1Char('\\'));
    name.remove(QLatin1Char('/'));
    name = name.trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    return name;
}

QString WebDavBrowseOperations::encodeSegment(const QString& name)
{
    // Encodes all that could end or split the segment, "/", "?" and "#" included, but leaves the
    // listed marks as they are: "a b(1)#" becomes "a%20b(1)%23".
    return QString::fromLatin1(QUrl::toPercentEncoding(name, "!*'()"));
}

QString WebDavBrowseOperations::refusalOr(const std::exception& error, const QString& fallback) const
{
    return statusOf(error) == kForbidden ? _model.texts().fsReadOnlyTitle() : fallback;
}

// --- delete ------------------------------------------------------------------------

QCoro::Task<void> WebDavBrowseOperations::deleteEntries(QList<WebDavEntry> entries)
{
    if (entries.isEmpty())
        co_return;
    // One question covers the whole batch, with a count for several entries and the name for a
    // single one.
    QPointer<WebDavBrowseOperations> self(this);
    const AppLocalizations& texts = _model.texts();
    QString question;
    if (entries.size() > 1)
        question = texts.fbDeleteSelectedConfirm(int(entries.size()));
    else if (entries.first().isDir)
        question = texts.fbDeleteFolderConfirm(FileNameText::isolated(entries.first().name));
    else
        question = texts.fbDeleteConfirm(FileNameText::isolated(entries.first().name));
    auto asking = _dialogs.confirm(question, texts.wcDelete());
    const bool yes = co_await std::move(asking);
    if (!yes || !self)
        co_return;
    int failed = 0;
    int refused = 0;
    for (const WebDavEntry& entry : entries) {
        try {
            auto removing = _model.client().remove(QUrl(entry.href));
            co_await std::move(removing);
        } catch (const std::exception& error) {
            // A failure is counted and the loop goes on, so one entry that cannot be deleted does
            // not hold back the rest.
            ++failed;
            if (statusOf(error) == kForbidden)
                ++refused;
        }
        if (!self)
            co_return;
    }
    if (failed > 0)
        emit _model.snack(refused == failed ? texts.fsReadOnlyTitle() : texts.fbOpFailed());
    // Done after failures too, since some of the entries may be gone from the server.
    _model.clearSelection();
    auto reloading = _model.load();
    co_await std::move(reloading);
}

// --- move ---------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> WebDavBrowseOperations::pickRemoteDir()
{
    // The picker lives in this coroutine's frame and the dialog holds a reference to it. The await
    // has to stay here: returning the dialog's task directly would destroy the picker while it is
    // in use.
    RemoteFolderPickerModel picker(_model.client(), _model.rootUrl(), _model.texts());
    auto picking = _dialogs.pickRemoteFolder(picker);
    co_return co_await std::move(picking);
}

QCoro::Task<void> WebDavBrowseOperations::moveEntry(WebDavEntry entry)
{
    QPointer<WebDavBrowseOperations> self(this);
    auto picking = pickRemoteDir();
    const std::optional<QString> picked = co_await std::move(picking);
    if (!picked || !self)
        co_return;
    const AppLocalizations& texts = _model.texts();
    const QString destination = WebDavBrowseModel::folderUrl(*picked);
    const QString source = entry.href;
    // Moving "/docs" to "/docs/old/" is refused because "/docs/old/" starts with "/docs/", and so
    // is picking "/docs/" itself. "/docs2/" passes, thanks to the closing "/" in the key.
    if (entry.isDir && folderKey(destination).startsWith(folderKey(source))) {
        emit _model.snack(texts.fbMoveIntoItself());
        co_return;
    }
    // The picked folder is already encoded; only the name is decoded and encoded again. "/a/x%20y"
    // moved to "/b/" becomes "/b/x%20y".
    const QString target = destination + encodeSegment(hrefName(source));
    // The entry's own folder was picked: nothing to do.
    if (folderKey(target) == folderKey(source))
        co_return;
    try {
        auto moving = _model.client().move(QUrl(source), QUrl(target));
        co_await std::move(moving);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        // A 412 is reported as a name already taken at the destination. After any failure the
        // selection and the listing stay as they were.
        emit _model.snack(statusOf(error) == kPreconditionFailed ? texts.fbMoveExists()
                                                                 : refusalOr(error, texts.fbOpFailed()));
        co_return;
    }
    if (!self)
        co_return;
    emit _model.snack(texts.fbMoved());
    _model.clearSelection();
    auto reloading = _model.load();
    co_await std::move(reloading);
}

// --- new folder ------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> WebDavBrowseOperations::promptFolderName()
{
    const AppLocalizations& texts = _model.texts();
    auto asking = _dialogs.promptText(texts.fbNewFolder(), texts.fbNewFolderName());
    co_return co_await std::move(asking);
}

QCoro::Task<void> WebDavBrowseOperations::newFolder()
{
    QPointer<WebDavBrowseOperations> self(this);
    auto asking = promptFolderName();
    const std::optional<QString> typed = co_await std::move(asking);
    if (!self)
        co_return;
    // A dismissed prompt counts as an empty name, so it ends here without a message, just like a
    // name that cannot be used.
    const std::optional<QString> name = folderName(typed.value_or(QString()));
    if (!name)
        co_return;
    const AppLocalizations& texts = _model.texts();
    try {
        auto making = _model.client().mkcol(QUrl(_model.currentFolder() + encodeSegment(*name) + QLatin1Char('/')));
        co_await std::move(making);
        if (!self)
            co_return;
        auto reloading = _model.load();
        co_await std::move(reloading);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        const auto* dav = dynamic_cast<const WebDavException*>(&error);
        emit _model.snack(refusalOr(error, dav ? dav->message() : texts.wcSaveFailed()));
        co_return;
    }
    if (!self)
        co_return;
    // The client takes 405 as "the folder is there already"; when a file
    // holds the name, no folder was made.
    for (const WebDavEntry& listed : _model.entries()) {
        // Both sides are decoded names, and the listing is the one just loaded, so the test sees
        // what the server holds now.
        if (!listed.isDir && hrefName(listed.href) == *name) {
            emit _model.snack(texts.fbOpFailed());
            break;
        }
    }
}

// --- size -------------------------------------------------------------------------------

QCoro::Task<void> WebDavBrowseOperations::showRemoteSize(WebDavEntry entry)
{
    QPointer<WebDavBrowseOperations> self(this);
    const AppLocalizations& texts = _model.texts();
    auto shown = std::make_shared<RemoteSizeModel>(entry.name, texts.fbSizeCalculating());
    // The count starts at this call and runs up to its first wait, then the sheet opens while it
    // goes on. For a file the result is ready at once, but finish() still comes after showSize().
    auto computing = computeRemoteSize(entry);
    _dialogs.showSize(shown);
    const RemoteSize size = co_await std::move(computing);
    if (!self)
        co_return;
    const QString sizeText = WebDavBrowseModel::fmtSize(size.bytes);
    if (entry.isDir)
        shown->finish(texts.fbFolderSizeValue(sizeText, size.files), sizeText, size.files);
    else
        shown->finish(texts.fbSizeValue(sizeText), sizeText, std::nullopt);
}

QCoro::Task<RemoteSize> WebDavBrowseOperations::computeRemoteSize(WebDavEntry entry)
{
    if (!entry.isDir)
        co_return RemoteSize{entry.size.value_or(0), 1};
    // The total and the set of seen folders belong to this frame and are shared by reference with
    // each nested walk(), so the walk must be awaited before returning.
    RemoteSize size;
    QSet<QString> seen;
    auto walking = walk(WebDavBrowseModel::folderUrl(entry.href), size, seen);
    co_await std::move(walking);
    co_return size;
}

// Adds up the files below URL, depth first. A folder with a 100-byte file and a subfolder holding
// a 50-byte file gives 150 bytes and 2 files; folders themselves are not counted.
QCoro::Task<void> WebDavBrowseOperations::walk(QString url, RemoteSize& size, QSet<QString>& seen)
{
    QPointer<WebDavBrowseOperations> self(this);
    // A server that lists a folder under itself is walked once.
    if (seen.contains(folderKey(url)))
        co_return;
    // Marked before its listing is asked for, so a nested walk that leads back here stops at the
    // check above.
    seen.insert(folderKey(url));
    QList<WebDavEntry> entries;
    try {
        auto listing = _model.client().list(QUrl(url));
        entries = co_await std::move(listing);
    } catch (const std::exception&) {
        // A folder that cannot be listed adds nothing, and the walk goes on with the others, so
        // the total covers what could be read.
        co_return;
    }
    for (const WebDavEntry& entry : entries) {
        // Checked on each round, because both the listing above and the nested walk below can
        // outlast this object.
        if (!self)
            co_return;
        // A listing may contain the folder that was asked for; it is not one of its own children.
        if (folderKey(entry.href) == folderKey(url))
            continue;
        if (entry.isDir) {
            auto inner = walk(WebDavBrowseModel::folderUrl(entry.href), size, seen);
            co_await std::move(inner);
        } else {
            size.bytes += entry.size.value_or(0);
            ++size.files;
        }
    }
}

} // namespace orbvane
