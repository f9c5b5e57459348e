/*
 * Serves links and the clipboard directly through Qt and turns each file dialog into an awaitable
 * task. The three pickers set up a QFileDialog and hand it to chosenFiles(), which shows it,
 * suspends until it finishes or is destroyed, and gives the selection, with an empty list standing
 * for a cancel. File-manager and notification requests leave as session-bus messages that nobody
 * waits on, so the caller goes on before the desktop has acted.
 */
#include "features/screens/qt_platform.h"

#include "core/util/log_categories.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFuture>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QPromise>

#include <QCoroFuture>

#include <memory>

namespace orbvane {
namespace {

// Runs DIALOG without a nested event loop; its selection when accepted,
// none when cancelled (or when it went away meanwhile).
QCoro::Task<QStringList> chosenFiles(QFileDialog* dialog)
{
    // The pickers create the dialog without a parent and keep no pointer to it, so closing it has
    // to delete it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Shared because two signal handlers may complete it, and the one for destroyed can still run
    // after this coroutine has returned.
    auto promise = std::make_shared<QPromise<QStringList>>();
    QFuture<QStringList> chosen = promise->future();
    promise->start();
    QObject::connect(dialog, &QDialog::finished, [promise, dialog](int result) {
        // The selection is read here, while the dialog still exists; the awaiting code below never
        // touches the dialog.
        promise->addResult(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
        promise->finish();
    });
    QObject::connect(dialog, &QObject::destroyed, [promise] {
        // After a normal close the promise is already finished and nothing happens. A dialog
        // deleted while open never sends finished, and without this the caller would stay
        // suspended.
        if (!promise->future().isFinished())
            promise->finish();
    });
    dialog->open();
    co_await chosen;
    // The result count is 0 when the dialog was destroyed while open, and result() must not be
    // called then.
    co_return chosen.resultCount() > 0 ? chosen.result() : QStringList();
}

} // namespace

bool QtPlatform::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

QString QtPlatform::clipboardText() const
{
    return QGuiApplication::clipboard()->text();
}

void QtPlatform::setClipboardText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

QList<QUrl> QtPlatform::clipboardUrls() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasUrls() ? data->urls() : QList<QUrl>();
}

void QtPlatform::setClipboardUrls(const QList<QUrl>& urls)
{
    // The clipboard takes ownership of the mime data in setMimeData(), so it is not deleted here.
    auto* data = new QMimeData;
    data->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(data);
}

QImage QtPlatform::clipboardImage() const
{
    // Qt would draw an offered SVG here, on the event loop, at any cost.
    if (!clipboardSvg().isEmpty())
        return {};
    return QGuiApplication::clipboard()->image();
}

QByteArray QtPlatform::clipboardSvg() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(QStringLiteral("image/svg+xml")))
        return {};
    return data->data(QStringLiteral("image/svg+xml"));
}

void QtPlatform::setClipboardImage(const QImage& image)
{
    QGuiApplication::clipboard()->setImage(image);
}

QString QtPlatform::clipboardHtml() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasHtml() ? data->html() : QString();
}

QCoro::Task<QStringList> QtPlatform::pickFiles(FilePickRequest request)
{
    auto* dialog = new QFileDialog(nullptr, request.title, request.startFolder);
    // ExistingFile limits the selection to one file, so the returned list then has at most one
    // entry.
    dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    co_return co_await chosenFiles(dialog);
}

QCoro::Task<QString> QtPlatform::pickFolder(QString title, QString startFolder)
{
    auto* dialog = new QFileDialog(nullptr, title, startFolder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // value(0) gives an empty string for an empty list, which is how a cancel reaches the caller.
    co_return (co_await chosenFiles(dialog)).value(0);
}

QCoro::Task<QString> QtPlatform::pickSaveFile(QString title, QString suggestedName)
{
    auto* dialog = new QFileDialog(nullptr, title);
    // Save mode accepts a name that does not exist yet; selectFile() only fills in the suggestion,
    // which the user can change.
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(suggestedName);
    co_return (co_await chosenFiles(dialog)).value(0);
}

bool QtPlatform::revealInFileManager(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const QUrl item = QUrl::fromLocalFile(info.absoluteFilePath());
    QDBusMessage show = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes URIs rather than plain paths, then a startup id, left empty here.
    show << QStringList{item.toString()} << QString();
    // Asked without waiting: the file manager may take its time to start.
    // Without that service, the folder itself opens in whatever opens
    // folders.
    const QUrl folder = QUrl::fromLocalFile(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(show));
    // The fallback opens a folder, never the file itself: /tmp/a.txt opens /tmp, while the folder
    // /tmp/docs opens as it is. The watcher has no parent and is the sender of this signal, so it
    // goes through deleteLater().
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, folder] {
        if (watcher->isError())
            QDesktopServices::openUrl(folder);
        watcher->deleteLater();
    });
    // True means that the path exists and the request was sent, not that a window has appeared.
    return true;
}

void QtPlatform::notify(const QString& title, const QString& body)
{
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Argument order and types must match the service's Notify signature, hence the explicit uint
    // and int. The 0 replaces no earlier notification, and -1 leaves the display time to the
    // service.
    notify << QStringLiteral("Halvora Connect") << uint(0) << QString() << title << body << QStringList()
           << QVariantMap() << int(-1);
    if (!QDBusConnection::sessionBus().send(notify))
        qCInfo(lcApp, "no notification service for: %s", qPrintable(title));
}

} // namespace orbvane
