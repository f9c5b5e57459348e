/*
 * Turns each new listing into the smallest set of row signals it can find by key, and serves the
 * rows to views by role. setItems first drops rows that are gone, then walks the new list in
 * order, moving, inserting or updating one row at a time. _rows mirrors the key of each row in
 * _items and is brought up to date with those steps. The selection model tracks rows through these
 * signals, so a moved item stays selected, and data() reads marks from it.
 */
#include "features/widgets/browser_item_model.h"

#include "features/widgets/browser_item_roles.h"
#include "features/widgets/row_list_model.h"

#include <QItemSelectionModel>
#include <QSet>

namespace orbvane {

BrowserItemModel::BrowserItemModel(QObject* parent)
    : QAbstractListModel(parent), _selection(new QItemSelectionModel(this, this))
{
    // A row's mark and icon follow its selection.
    connect(_selection, &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                // Outside selection mode data() shows nothing of the selection, so there is
                // nothing to redraw.
                if (!_selecting)
                    return;
                for (const QItemSelection* changed : {&selected, &deselected}) {
                    for (const QItemSelectionRange& range : *changed)
                        emit dataChanged(range.topLeft(), range.bottomRight());
                }
            });
}

// Keys must be unique in the list. From A B C D to C A E: B and D are removed, leaving A C; C
// moves to row 0, A already matches at row 1, and E is inserted at row 2.
void BrowserItemModel::setItems(QList<BrowserItem> next)
{
    if (_items.isEmpty()) {
        if (next.isEmpty())
            return;
        beginInsertRows(QModelIndex(), 0, int(next.size()) - 1);
        _items = std::move(next);
        // Before endInsertRows, so that a slot looking up a key on that signal finds its row.
        reindex(0, int(_items.size()) - 1);
        endInsertRows();
        return;
    }
    // Removing first means every row left has a place in the new list, so the walk ends with no
    // surplus rows at the end.
    removeItemsNotIn(next);
    for (int i = 0; i < next.size(); ++i) {
        const QString& key = next.at(i).key;
        if (i < _items.size() && _items.at(i).key == key) {
            if (!(_items.at(i) == next.at(i))) {
                _items[i] = std::move(next[i]);
                emit dataChanged(index(i), index(i));
            }
            continue;
        }
        // Rows before i already hold the earlier keys, so this is either a row further down or -1
        // for a new item.
        const int from = rowOfKey(key);
        if (from > i) {
            // Rows only ever move up, so the destination i is also the row the item ends on.
            beginMoveRows(QModelIndex(), from, from, QModelIndex(), i);
            _items.move(from, i);
            // Only the rows between the two places shifted, each down by one.
            reindex(i, from);
            endMoveRows();
            if (!(_items.at(i) == next.at(i))) {
                // key refers into next[i], so it must not be read after this move.
                _items[i] = std::move(next[i]);
                emit dataChanged(index(i), index(i));
            }
        } else {
            beginInsertRows(QModelIndex(), i, i);
            _items.insert(i, std::move(next[i]));
            reindex(i, int(_items.size()) - 1);
            endInsertRows();
        }
    }
}

void BrowserItemModel::removeItemsNotIn(const QList<BrowserItem>& next)
{
    QSet<QString> kept;
    kept.reserve(next.size());
    for (const BrowserItem& item : next)
        kept.insert(item.key);
    // Works from the end up, so the rows still to be checked keep their numbers, and joins
    // neighbouring rows into one removal.
    int end = int(_items.size()) - 1;
    bool removed = false;
    while (end >= 0) {
        if (kept.contains(_items.at(end).key)) {
            --end;
            continue;
        }
        int first = end;
        while (first > 0 && !kept.contains(_items.at(first - 1).key))
            --first;
        beginRemoveRows(QModelIndex(), first, end);
        // The keys are read from _items, so their hash entries go before the items do.
        for (int row = first; row <= end; ++row)
            _rows.remove(_items.at(row).key);
        _items.remove(first, end - first + 1);
        endRemoveRows();
        removed = true;
        end = first - 1;
    }
    if (removed)
        reindex(0, int(_items.size()) - 1);
}

void BrowserItemModel::reindex(int from, int to)
{
    for (int row = std::max(0, from); row <= to && row < _items.size(); ++row)
        _rows.insert(_items.at(row).key, row);
}

void BrowserItemModel::setSelection(bool selecting, const QStringList& keys)
{
    const bool modeChanged = selecting != _selecting;
    // Set before the selection changes, because the selectionChanged handler checks it. On leaving
    // the mode the handler stays silent and refreshAll redraws every row.
    _selecting = selecting;
    QItemSelection chosen;
    for (const QString& key : keys) {
        const int row = rowOfKey(key);
        if (row >= 0)
            chosen.select(index(row), index(row));
    }
    _selection->select(chosen, QItemSelectionModel::ClearAndSelect);
    // Rows whose selection did not change still gain or lose their mark and trailing icon when the
    // mode switches.
    if (modeChanged)
        refreshAll();
}

bool BrowserItemModel::isSelected(int row) const
{
    return row >= 0 && row < _items.size() && _selection->isSelected(index(row));
}

void BrowserItemModel::setMarksReplaceIcons(bool replace)
{
    if (_marksReplaceIcons == replace)
        return;
    _marksReplaceIcons = replace;
    // Outside selection mode the icons look the same either way.
    if (_selecting)
        refreshAll();
}

void BrowserItemModel::refreshKey(const QString& key)
{
    const int row = rowOfKey(key);
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

void BrowserItemModel::refreshAll()
{
    // An empty list has no valid first or last index to report.
    if (!_items.isEmpty())
        emit dataChanged(index(0), index(int(_items.size()) - 1));
}

int BrowserItemModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(_items.size());
}

QVariant BrowserItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _items.size())
        return {};
    const BrowserItem& item = _items.at(index.row());
    switch (role) {
    case TitleRole:
        return item.title;
    case TitleIsNameRole:
        return true;
    case SubtitleRole:
        return item.subtitle;
    case KeyRole:
        return item.key;
    case LeadingIconRole:
        if (_selecting && _marksReplaceIcons)
            return QVariant::fromValue(isSelected(index.row()) ? AppIcons::Name::CheckCircle
                                                               : AppIcons::Name::RadioUnchecked);
        return QVariant::fromValue(item.icon);
    case TrailingIconRole:
        return _selecting || !item.trailingIcon ? QVariant() : QVariant::fromValue(*item.trailingIcon);
    case ThumbnailPathRole:
        // For a PDF the path names the document, and the source is asked for its picture on each
        // read. Nothing is kept here, so refreshKey is what makes views ask again.
        if (item.pdfPicture)
            return _pictureSource && !item.picturePath.isEmpty() ? QVariant(_pictureSource(item.picturePath))
                                                                 : QVariant();
        return item.picturePath.isEmpty() ? QVariant() : QVariant(item.picturePath);
    case ThumbnailModifiedRole:
        return item.pictureModified.isValid() ? QVariant(item.pictureModified) : QVariant();
    case BrowserMarkRole:
        // Rows can stay selected outside the mode, so the mode is checked before the selection.
        if (!_selecting)
            return int(BrowserItemMark::none);
        return int(isSelected(index.row()) ? BrowserItemMark::selected : BrowserItemMark::unselected);
    case BrowserAccentRole:
        return item.accent;
    case BrowserSharedRole:
        return item.shared;
    case BrowserVideoRole:
        return item.video;
    case BrowserMeasuredRole:
        return item.measured;
    default:
        return {};
    }
}

Qt::ItemFlags BrowserItemModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QHash<int, QByteArray> BrowserItemModel::roleNames() const
{
    return {
        {TitleRole, "title"},
        {SubtitleRole, "subtitle"},
        {LeadingIconRole, "leadingIcon"},
        {ThumbnailPathRole, "thumbnailPath"},
        {KeyRole, "key"},
        {TrailingIconRole, "trailingIcon"},
        {ThumbnailModifiedRole, "thumbnailModified"},
        {BrowserMarkRole, "mark"},
        {BrowserAccentRole, "accent"},
        {BrowserSharedRole, "shared"},
        {BrowserVideoRole, "video"},
        {BrowserMeasuredRole, "measured"},
    };
}

} // namespace orbvane
