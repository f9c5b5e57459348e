/*
 * Shows a model's rows as list tiles or as a grid of cells; setPresentation() switches delegate,
 * view mode and grid size together. Input ends in two signals: activate() sends rowActivated for
 * Return and taps, while contextMenuRequested comes from requestMenuAtCurrent() or, for the mouse,
 * from contextMenuEvent(). The stored presentation decides whether later changes of delegate or
 * font touch the grid size. _menuKeyDown links the key handlers with contextMenuEvent(), so that
 * one key press does not ask for two menus.
 */
#include "features/widgets/app_list_view.h"

#include "features/widgets/list_tile_delegate.h"
#include "features/widgets/thumbnail_grid_delegate.h"
#include "theme/theme_scope.h"

#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace orbvane {

AppListView::AppListView(const QString& accessibleName, QWidget* parent)
    : QListView(parent), _tiles(new ListTileDelegate(this)), _grid(new ThumbnailGridDelegate(this)),
      _listPainter(_tiles), _gridPainter(_grid)
{
    setAccessibleName(accessibleName);
    setFrameShape(QFrame::NoFrame);
    // Lists sit on the page: its background shows through.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(_tiles);
}

void AppListView::setPresentation(Presentation presentation)
{
    _presentation = presentation;
    if (presentation == Presentation::Grid) {
        setItemDelegate(_gridPainter);
        setViewMode(QListView::IconMode);
        setMovement(QListView::Static);
        setResizeMode(QListView::Adjust);
        setWrapping(true);
        setUniformItemSizes(true);
        applyGridSize();
    } else {
        setItemDelegate(_listPainter);
        setViewMode(QListView::ListMode);
        // Properties set by hand survive setViewMode(), so what the grid branch set is undone
        // here; an empty grid size hands the layout back to the delegate's size hints.
        setWrapping(false);
        setUniformItemSizes(false);
        setGridSize(QSize());
    }
}

// QListView::setModel() installs a selection model of its own, so SELECTION must go in after it.
// Qt leaves the replaced one to the caller, hence the delete. SELECTION has to work on MODEL, as
// Qt refuses any other.
void AppListView::setModel(QAbstractItemModel* model, QItemSelectionModel* selection)
{
    QListView::setModel(model);
    QItemSelectionModel* own = selectionModel();
    setSelectionModel(selection);
    if (own != selection)
        delete own;
}

void AppListView::applyGridSize()
{
    // The kit's delegate works the cell out from the theme; another one is asked with this view's
    // option and an invalid index, so its hint must not depend on a row.
    if (_gridPainter == _grid) {
        setGridSize(_grid->cellSize(ThemeScope::of(this)));
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    setGridSize(_gridPainter->sizeHint(option, QModelIndex()));
}

void AppListView::setDelegates(QAbstractItemDelegate* list, QAbstractItemDelegate* grid)
{
    _listPainter = list != nullptr ? list : _tiles;
    _gridPainter = grid != nullptr ? grid : _grid;
    setPresentation(_presentation);
}

void AppListView::refreshGridSize()
{
    if (_presentation == Presentation::Grid)
        applyGridSize();
}

void AppListView::setThumbnailCache(ThumbnailCache* cache)
{
    _tiles->setThumbnailCache(cache);
    _grid->setThumbnailCache(cache);
}

int AppListView::currentRow() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

QList<int> AppListView::selectedRows() const
{
    QList<int> rows;
    if (selectionModel() == nullptr)
        return rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows.append(index.row());
    // Selected indexes follow the order of the selection's ranges, not of the rows: picking 5 and
    // then 2 may give 5, 2, which becomes 2, 5.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void AppListView::activate(const QModelIndex& index)
{
    if (index.isValid() && index.flags().testFlag(Qt::ItemIsEnabled))
        emit rowActivated(index.row());
}

void AppListView::requestMenuAtCurrent()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    const QRect row = visualRect(current);
    // 16 in from the leading edge: a row spanning x 0 to 299 gives 16, or 283 right to left.
    const QPoint start =
        isRightToLeft() ? QPoint(row.right() - 16, row.center().y()) : QPoint(row.left() + 16, row.center().y());
    emit contextMenuRequested(current.row(), viewport()->mapToGlobal(start));
}

void AppListView::keyPressEvent(QKeyEvent* event)
{
    const bool menuKey =
        event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey) {
        // Set before the request, so that a context-menu event arriving while the menu opens is
        // already ignored.
        _menuKeyDown = true;
        requestMenuAtCurrent();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState) {
        activate(currentIndex());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void AppListView::keyReleaseEvent(QKeyEvent* event)
{
    // F10 counts without Shift here, since Shift may have been let go first.
    if (event->key() == Qt::Key_Menu || event->key() == Qt::Key_F10)
        _menuKeyDown = false;
    QListView::keyReleaseEvent(event);
}

void AppListView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (event->reason() != QContextMenuEvent::Mouse) {
        if (!_menuKeyDown)
            requestMenuAtCurrent();
        return;
    }
    // Mouse context-menu events come from the viewport, in its coordinates.
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && index.flags().testFlag(Qt::ItemIsEnabled))
        emit contextMenuRequested(index.row(), event->globalPos());
}

void AppListView::mouseReleaseEvent(QMouseEvent* event)
{
    // The index under the release point, taken before Qt's handling, whose signals may change the
    // rows; activate() runs only if the same index is still there afterwards.
    const QModelIndex pressed = indexAt(event->position().toPoint());
    QListView::mouseReleaseEvent(event);
    // A tap opens the row, as on a touch list; with Shift or Ctrl it only
    // selects.
    const bool plain = (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) == 0;
    if (event->button() == Qt::LeftButton && plain && pressed.isValid() &&
        pressed == indexAt(event->position().toPoint()))
        activate(pressed);
}

QModelIndex AppListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // Qt's list lands Home, End and the page keys on any row and then
    // refuses a header or a disabled row, leaving the cursor where it was:
    // go on past them in the direction of the move instead.
    const QModelIndex next = QListView::moveCursor(action, modifiers);
    if (!next.isValid() || next.flags().testFlag(Qt::ItemIsEnabled))
        return next;
    // End counts as backwards because it lands at the bottom and can only go on upwards. With rows
    // 0 to 9 and row 0 disabled, Home goes on to 1, while Page Up landing on 0 finds nothing above
    // and keeps the current index.
    const bool backwards = action == MoveUp || action == MovePageUp || action == MoveEnd || action == MovePrevious ||
                           action == (isRightToLeft() ? MoveRight : MoveLeft);
    const int step = backwards ? -1 : 1;
    const int rows = model()->rowCount(rootIndex());
    for (int row = next.row() + step; row >= 0 && row < rows; row += step) {
        const QModelIndex candidate = model()->index(row, modelColumn(), rootIndex());
        if (candidate.flags().testFlag(Qt::ItemIsEnabled) && !isRowHidden(row))
            return candidate;
    }
    return currentIndex();
}

bool AppListView::viewportEvent(QEvent* event)
{
    // The grid size is a stored value, so a new font needs it measured again; the list has none.
    if (event->type() == QEvent::FontChange && _presentation == Presentation::Grid)
        applyGridSize();
    return QListView::viewportEvent(event);
}

} // namespace orbvane
