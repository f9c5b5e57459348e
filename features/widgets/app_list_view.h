#pragma once

#include <QListView>

namespace orbvane {

class ListTileDelegate;
class ThumbnailCache;
class ThumbnailGridDelegate;

// The kit's list: a QListView over a RowListModel, drawn by
// ListTileDelegate as list tiles, or as a grid of thumbnails. The keyboard
// works as in any list: arrows, Home and End, Page Up and Down, typing the
// start of a title jumps to it, Shift and Ctrl extend the selection; Return
// (or a tap) activates the current row and the context-menu key (or Shift+
// F10, or a right click) asks for its menu. Section headers and disabled
// rows are skipped.
class AppListView : public QListView {
    Q_OBJECT
public:
    enum class Presentation { List, Grid };

    explicit AppListView(const QString& accessibleName, QWidget* parent = nullptr);

    void setPresentation(Presentation presentation);
    using QListView::setModel;
    // Shows MODEL with SELECTION as its selection model (one the model
    // shares with whoever else selects), in place of the view's own.
    void setModel(QAbstractItemModel* model, QItemSelectionModel* selection);
    Presentation presentation() const { return _presentation; }
    // Both delegates take their thumbnails from CACHE.
    void setThumbnailCache(ThumbnailCache* cache);
    ListTileDelegate* tileDelegate() const { return _tiles; }
    ThumbnailGridDelegate* gridDelegate() const { return _grid; }
    // Rows are drawn by LIST and grid cells by GRID in place of the kit's
    // delegates (null: the kit's own). Every cell of the grid is as large
    // as GRID's size hint for an invalid index; after a change of that size
    // call refreshGridSize().
    void setDelegates(QAbstractItemDelegate* list, QAbstractItemDelegate* grid);
    void refreshGridSize();
    // Room kept free around the rows or cells, inside the scroll bar.
    void setMargin(int margin) { setViewportMargins(margin, margin, margin, margin); }

    // The current row, or -1.
    int currentRow() const;
    // The selected rows, in order.
    QList<int> selectedRows() const;

signals:
    void rowActivated(int row);
    // GLOBALPOS is where the menu goes: the pointer, or the row's start
    // when the keyboard asked.
    void contextMenuRequested(int row, const QPoint& globalPos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    void activate(const QModelIndex& index);
    void requestMenuAtCurrent();
    void applyGridSize();

    ListTileDelegate* _tiles;
    ThumbnailGridDelegate* _grid;
    QAbstractItemDelegate* _listPainter;
    QAbstractItemDelegate* _gridPainter;
    Presentation _presentation = Presentation::List;
    // Set while the context-menu key is down: the window system may follow
    // the key with a keyboard context-menu event of its own.
    bool _menuKeyDown = false;
};

} // namespace orbvane
