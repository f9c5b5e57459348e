/*
 * Wraps a child widget and turns a left-button drag on it into a file drag to other programs. The
 * event filter notes where the press began and, once the pointer has gone far enough, starts
 * startDrag(). That awaits prepare(), which asks the provider for a path and checks it with
 * FileDragItem::make(); the item then supplies the data and the allowed actions for QDrag.
 */
#include "features/widgets/file_drag_source.h"

#include "core/diagnostics/error_reporter.h"
#include "core/files/file_format_table.h"

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr qint64 kMaxInlineBytes = 64LL * 1024 * 1024;
const QString kUriList = QStringLiteral("text/uri-list");

// The file's own type answered from disk on request only.
class FileMimeData : public QMimeData {
public:
    FileMimeData(QString path, QString mimeType) : _path(std::move(path)), _mimeType(std::move(mimeType)) {}

    QStringList formats() const override
    {
        // The base class lists what was stored in it, here the URLs; the file's own type is added
        // because its bytes are never stored.
        QStringList all = QMimeData::formats();
        if (!all.contains(_mimeType))
            all.append(_mimeType);
        return all;
    }
    bool hasFormat(const QString& mimeType) const override
    {
        return mimeType == _mimeType || QMimeData::hasFormat(mimeType);
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (mimeType != _mimeType)
            return QMimeData::retrieveData(mimeType, type);
        QFile file(_path);
        // The size is checked before anything is read into memory. A file of exactly 64 MiB still
        // passes; a larger or unreadable one gives an empty variant, while its URL stays on offer.
        if (file.size() > kMaxInlineBytes || !file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

private:
    QString _path;
    QString _mimeType;
};

} // namespace

std::unique_ptr<QMimeData> FileDragItem::mimeData() const
{
    std::unique_ptr<QMimeData> data;
    // make() puts the URI list at index 0 and a file's own type at index 1, so at(1) needs two
    // entries. A folder has no bytes to hand over and offers its URL only.
    if (isFolder || formats.size() < 2)
        data = std::make_unique<QMimeData>();
    else
        data = std::make_unique<FileMimeData>(path, formats.at(1));
    data->setUrls(urls);
    return data;
}

std::optional<FileDragItem> FileDragItem::make(const QString& path, const QString& suggestedName, bool isFolder)
{
    const QFileInfo info(path);
    // The path must exist and be of the promised kind; a folder where a file is expected gives
    // none.
    if (path.isEmpty() || (isFolder ? !info.isDir() : !info.isFile()))
        return std::nullopt;
    FileDragItem item;
    // The absolute path keeps the URL and the later read independent of the working directory.
    item.path = info.absoluteFilePath();
    item.isFolder = isFolder;
    item.suggestedName = suggestedName;
    item.urls = {QUrl::fromLocalFile(item.path)};
    item.formats = {kUriList};
    if (isFolder) {
        // A folder can only be copied out, whereas a file may also be moved by the target.
        item.actions = Qt::CopyAction;
    } else {
        item.actions = Qt::CopyAction | Qt::MoveAction;
        // The type follows the suggested name and not the path on disk, whose name may differ.
        item.formats.append(fileFormatFor(suggestedName).mimeTypes.value(0));
    }
    return item;
}

FileDragSource::FileDragSource(PathProvider provider, QString suggestedName, QWidget* child, bool isFolder,
                               bool enabled, QWidget* parent)
    : QWidget(parent), _provider(std::move(provider)), _suggestedName(std::move(suggestedName)), _child(child),
      _isFolder(isFolder), _enabled(enabled)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // The child gets the mouse events first, so they are watched there.
    child->installEventFilter(this);
}

QCoro::Task<std::optional<FileDragItem>> FileDragSource::prepare()
{
    // An empty std::function would throw when called, so a missing provider ends as nothing to
    // drag.
    if (!_provider)
        co_return std::nullopt;
    auto asking = _provider();
    const std::optional<QString> path = co_await std::move(asking);
    if (!path)
        co_return std::nullopt;
    co_return FileDragItem::make(*path, _suggestedName, _isFolder);
}

bool FileDragSource::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _child || !_enabled)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only the left button arms a drag. Global positions keep the distance right even if the
        // widget moves under the pointer.
        if (mouse->button() == Qt::LeftButton)
            _pressAt = mouse->globalPosition().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (_pressAt && !_dragging &&
            (mouse->globalPosition().toPoint() - *_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            // Clearing the press point lets one press start one drag at most; the next needs a new
            // press.
            _pressAt.reset();
            ErrorReporter::runDetached(startDrag());
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        _pressAt.reset();
        break;
    default:
        break;
    }
    // The events are watched and not consumed here, so the child still reacts to clicks.
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> FileDragSource::startDrag()
{
    // The widget can be destroyed while the path is awaited. The QPointer then turns null, and no
    // member may be touched after the wait before it is checked.
    QPointer<FileDragSource> self(this);
    // Set before the wait, so that moves arriving meanwhile cannot start a second preparation.
    _dragging = true;
    auto preparing = prepare();
    const std::optional<FileDragItem> item = co_await std::move(preparing);
    if (!self)
        co_return;
    // Cleared before the item is checked, so a failed preparation does not block later drags.
    _dragging = false;
    if (!item)
        co_return;
    auto* drag = new QDrag(this);
    // QDrag takes ownership of the data, hence release().
    drag->setMimeData(item->mimeData().release());
    // Qt drags only through a loop of their own, while the pointer moves.
    drag->exec(item->actions, Qt::CopyAction); // NOLINT(orbvane-no-nested-loop)
}

} // namespace orbvane
