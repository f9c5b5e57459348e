/*
 * Turns drag events over a wrapped child into one list of local paths. Enter and move events go
 * through the same check, which accepts the drag as a copy or refuses it; an accepted enter lights
 * the layer, and a leave or a drop puts it out. The drop reads the paths afresh from its own data,
 * so only the highlighted flag is carried from one event to the next.
 */
#include "features/widgets/file_drop_target.h"

#include "core/diagnostics/error_reporter.h"
#include "theme/theme_scope.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kFillAlpha = 31; // 12 % of 255
constexpr int kBorderWidth = 2;

} // namespace

// The light over the child while a drag of files hovers; never takes the
// pointer.
class FileDropTarget::Highlight : public QWidget {
public:
    explicit Highlight(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("fileDropHighlight"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor primary = ThemeScope::of(this).colors().primary;
        QColor fill = primary;
        fill.setAlpha(kFillAlpha);
        QPainter painter(this);
        painter.fillRect(rect(), fill);
        painter.setPen(QPen(primary, kBorderWidth));
        painter.setBrush(Qt::NoBrush);
        // A 2 px pen straddles its path, so the rectangle moves in by 1 px on each side; drawn on
        // the widget's edge, the outer half would be clipped.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

FileDropTarget::FileDropTarget(QWidget* child, QWidget* parent)
    : QWidget(parent), _child(child), _layer(new Highlight(this))
{
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    _layer->hide();
}

QStringList FileDropTarget::localPaths(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasFormat(QStringLiteral("text/uri-list")))
        return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

void FileDropTarget::setHighlighted(bool highlighted)
{
    if (highlighted == _highlighted)
        return;
    _highlighted = highlighted;
    _layer->setGeometry(rect());
    _layer->setVisible(highlighted);
    // The constructor makes the layer before the layout adopts the child, so the child is stacked
    // above it and would cover the light without this.
    if (highlighted)
        _layer->raise();
    emit highlightChanged(highlighted);
}

bool FileDropTarget::offerCopy(QDragMoveEvent* event)
{
    if (localPaths(event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void FileDropTarget::dragEnterEvent(QDragEnterEvent* event)
{
    if (offerCopy(event))
        setHighlighted(true);
}

void FileDropTarget::dragMoveEvent(QDragMoveEvent* event)
{
    offerCopy(event);
}

void FileDropTarget::dragLeaveEvent(QDragLeaveEvent* event)
{
    setHighlighted(false);
    event->accept();
}

void FileDropTarget::dropEvent(QDropEvent* event)
{
    // Put out before the paths are checked, so a refused drop clears the light too.
    setHighlighted(false);
    const QStringList paths = localPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The callback's task runs detached, so filesDropped() does not mean that it has finished.
    if (_onDrop)
        ErrorReporter::runDetached(_onDrop(paths));
    emit filesDropped(paths);
}

void FileDropTarget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _layer->setGeometry(rect());
}

} // namespace orbvane
