#pragma once

#include <QList>
#include <QMimeData>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace orbvane {

// What a drag of one file or folder offers the receiver.
struct FileDragItem {
    Qt::DropActions actions;
    // The item's file URL.
    QList<QUrl> urls;
    // The formats of the drag's data: "text/uri-list", and for a file the
    // MIME type of its name (fileFormatFor).
    QStringList formats;
    QString suggestedName;
    QString path;
    bool isFolder = false;

    // The drag's data. A file's own type is read from disk only when the
    // receiver asks for it (at most 64 MiB; a larger file is taken by its
    // URL); most receivers read the file by its URL.
    std::unique_ptr<QMimeData> mimeData() const;

    // The item for PATH, none when PATH is not a folder (IS_FOLDER) or a
    // file (else). A folder is offered for copying only, a file for copying
    // and moving.
    static std::optional<FileDragItem> make(const QString& path, const QString& suggestedName, bool isFolder);
};

// A row (CHILD) that can be dragged out of the app to the file manager or
// another application as the file or folder its path provider answers. The
// child keeps its own presses and taps: the source only watches them, and a
// press that moves past the desktop's drag distance starts the drag. A
// disabled source (selection mode) shows the child alone. A provider that
// answers nothing, or a path that vanished, starts no drag.
class FileDragSource : public QWidget {
    Q_OBJECT
public:
    using PathProvider = std::function<QCoro::Task<std::optional<QString>>()>;

    FileDragSource(PathProvider provider, QString suggestedName, QWidget* child, bool isFolder, bool enabled,
                   QWidget* parent = nullptr);

    QWidget* child() const { return _child; }
    bool enabled() const { return _enabled; }
    void setDragEnabled(bool enabled) { _enabled = enabled; }

    // The item a drag would carry now; none when the provider answers
    // nothing or the path is gone.
    QCoro::Task<std::optional<FileDragItem>> prepare();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> startDrag();

    PathProvider _provider;
    QString _suggestedName;
    QWidget* _child;
    bool _isFolder;
    bool _enabled;
    std::optional<QPoint> _pressAt;
    bool _dragging = false;
};

} // namespace orbvane
