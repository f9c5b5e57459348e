/*
 * Walks an archive's folders as a series of published views. load() reads the listing and builds
 * the folder tree on an executor, then keeps the tree; from then on enter() and goUp() change the
 * prefix, and show() derives title, rows and message from it. Opening a file goes through
 * extract(), which writes a copy on an executor and leaves the view alone. back() at the root
 * publishes a view marked closed, and acting on it is up to the listener.
 */
#include "features/viewers/archive_browser_model.h"

#include "core/concurrency/executors.h"
#include "core/files/file_kinds.h"
#include "features/screens/platform.h"
#include "l10n/app_localizations.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace orbvane {

// The unit is chosen before rounding: 1536 gives "1.5 KB", and 1048575, one byte short of a
// megabyte, gives "1024.0 KB".
QString formatArchiveSize(qint64 bytes)
{
    constexpr double kKiB = 1024.0;
    constexpr double kMiB = kKiB * 1024.0;
    constexpr double kGiB = kMiB * 1024.0;
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (double(bytes) < kMiB)
        return QStringLiteral("%1 KB").arg(double(bytes) / kKiB, 0, 'f', 1);
    if (double(bytes) >= kGiB)
        return QStringLiteral("%1 GB").arg(double(bytes) / kGiB, 0, 'f', 2);
    return QStringLiteral("%1 MB").arg(double(bytes) / kMiB, 0, 'f', 1);
}

// Builds the whole tree for a single lookup; the model keeps its tree instead.
ArchiveFolderListing listArchiveFolder(const QList<ArchiveEntry>& entries, const QString& prefix)
{
    return ArchiveFolderTree(entries).listing(prefix);
}

ArchiveBrowserModel::ArchiveBrowserModel(QString path, QString name, QString extractFolder, Executors& executors,
                                         const AppLocalizations& texts, ArchiveLimits limits, QObject* parent)
    : ValueNotifier<ArchiveBrowserView>({}, parent), _path(std::move(path)), _name(std::move(name)),
      _extractFolder(std::move(extractFolder)), _executors(executors), _texts(texts), _limits(limits)
{
    // The name can be shown before load() runs; loading is true by default.
    ArchiveBrowserView view;
    view.title = _name;
    publish(std::move(view));
}

QCoro::Task<void> ArchiveBrowserModel::load()
{
    QPointer<ArchiveBrowserModel> self(this);
    // The job gets copies of the path and limits, so it never touches the model, which may be gone
    // before it ends.
    auto reading = _executors.runIo([path = _path, limits = _limits] {
        const ArchiveListing listing = readArchiveListing(path, limits);
        return std::pair{listing.error, ArchiveFolderTree(listing.entries)};
    });
    auto [error, tree] = co_await std::move(reading);
    // The pointer is tested first, since state() belongs to the model that may have been
    // destroyed.
    if (!self || state().closed)
        co_return;
    _tree = std::move(tree);
    ArchiveBrowserView view = state();
    view.loading = false;
    view.error = error;
    show(std::move(view));
}

// Callers change prefix, loading or error and leave the rest to this: rows and message are rebuilt
// from scratch, so nothing of the previous folder remains. While loading, the rows and the message
// stay empty.
void ArchiveBrowserModel::show(ArchiveBrowserView view)
{
    view.title = view.prefix.isEmpty() ? _name : _name + QLatin1Char('/') + view.prefix;
    view.folders.clear();
    view.files.clear();
    view.message.clear();
    if (view.error) {
        view.message = _texts.fbOpenFailed();
    } else if (!view.loading) {
        ArchiveFolderListing listing = _tree.listing(view.prefix);
        view.folders = std::move(listing.folders);
        view.files = std::move(listing.files);
        if (view.folders.isEmpty() && view.files.isEmpty())
            view.message = _texts.fbEmpty();
    }
    publish(std::move(view));
}

void ArchiveBrowserModel::enter(const QString& folder)
{
    ArchiveBrowserView view = state();
    // The prefix keeps its trailing slash: "docs/" and "img" give "docs/img/".
    view.prefix += folder + QLatin1Char('/');
    show(std::move(view));
}

bool ArchiveBrowserModel::goUp()
{
    ArchiveBrowserView view = state();
    if (view.prefix.isEmpty())
        return false;
    // Skipping empty parts drops the one after the trailing slash; otherwise removeLast() would
    // remove that instead of the folder. "docs/img/" becomes "docs/", and "docs/" becomes the
    // empty root prefix.
    QStringList pieces = view.prefix.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    pieces.removeLast();
    view.prefix = pieces.isEmpty() ? QString() : pieces.join(QLatin1Char('/')) + QLatin1Char('/');
    show(std::move(view));
    return true;
}

void ArchiveBrowserModel::back()
{
    if (goUp())
        return;
    ArchiveBrowserView view = state();
    view.closed = true;
    publish(std::move(view));
}

QCoro::Task<std::optional<QString>> ArchiveBrowserModel::extract(QString entry)
{
    auto extracting = _executors.runIo([path = _path, entry, folder = _extractFolder, limits = _limits] {
        return extractArchiveEntry(path, entry, folder, limits);
    });
    co_return co_await std::move(extracting);
}

// PLATFORM is used after the extraction, so it must outlive the wait. No member of the model is
// read after that point.
QCoro::Task<bool> ArchiveBrowserModel::openFile(QString entry, Platform& platform)
{
    auto extracting = extract(entry);
    const std::optional<QString> copy = co_await std::move(extracting);
    if (!copy)
        co_return false;
    if (isRunnableFile(*copy))
        co_return platform.revealInFileManager(*copy);
    co_return platform.openUrl(QUrl::fromLocalFile(*copy));
}

} // namespace orbvane
