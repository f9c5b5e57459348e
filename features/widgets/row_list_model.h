#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>

namespace orbvane {

// The roles a list's delegate reads (ListTileDelegate): what a ListTile
// shows, row by row. Icons are an AppIcons::Name (QVariant::fromValue) or a
// QIcon; a row without EnabledRole is enabled.
enum ListRole {
    TitleRole = Qt::DisplayRole,
    SubtitleRole = Qt::UserRole + 1,
    LeadingIconRole,
    ThumbnailPathRole,
    TrailingTextRole,
    EnabledRole,
    KeyRole,
    TrailingIconRole,
    // The file's modification time (QDateTime) beside ThumbnailPathRole: a
    // thumbnail of an older version is not shown for a changed file.
    ThumbnailModifiedRole,
    // A ListRowKind; rows without it are items.
    RowKindRole,
    // True when the title is a file or folder name (FileNameText).
    TitleIsNameRole,
};

// What a row of a list is: an item, or the header of the section of items
// below it (drawn as a label, never selected or activated).
enum class ListRowKind { Item, SectionHeader };

// The non-template half of RowListModel: Qt's meta-object system takes no
// templates.
class RowListModelBase : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    QHash<int, QByteArray> roleNames() const override;
    // Section headers are neither selectable nor enabled, so views skip
    // them; rows whose EnabledRole is false are shown but not enabled.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The kind of the row at INDEX (RowKindRole, as a ListRowKind or an int).
    static ListRowKind rowKind(const QModelIndex& index);
};

// A list model over a view-model's list of plain rows. Each row has a key
// that names it across updates (a path, an id); `setRows` compares the new
// list with the shown one and tells views only what changed: rows removed,
// inserted and moved, and dataChanged for rows whose value differs. It
// never resets, so selection, scroll position and focus stay where they
// were. Keys must be unique within a list.
template <typename Row>
class RowListModel : public RowListModelBase {
public:
    using KeyOf = std::function<QString(const Row&)>;
    // A row's value for a role (ListRole), or an invalid QVariant.
    using Present = std::function<QVariant(const Row&, int role)>;

    RowListModel(KeyOf keyOf, Present present, QObject* parent = nullptr)
        : RowListModelBase(parent), _keyOf(std::move(keyOf)), _present(std::move(present))
    {
    }

    const QList<Row>& rows() const { return _rows; }
    const Row& row(int index) const { return _rows.at(index); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(_rows.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() < 0 || index.row() >= _rows.size())
            return {};
        if (role == KeyRole)
            return _keyOf(_rows.at(index.row()));
        return _present(_rows.at(index.row()), role);
    }

    // The index of the row with KEY at or after FROM, or -1.
    int indexOfKey(const QString& key, int from = 0) const
    {
        for (int i = from; i < _rows.size(); ++i) {
            if (_keyOf(_rows.at(i)) == key)
                return i;
        }
        return -1;
    }

    void setRows(QList<Row> next)
    {
        removeRowsNotIn(next);
        for (int i = 0; i < next.size(); ++i) {
            const QString key = _keyOf(next.at(i));
            if (i < _rows.size() && _keyOf(_rows.at(i)) == key) {
                replaceAt(i, std::move(next[i]));
                continue;
            }
            const int from = indexOfKey(key, i + 1);
            if (from >= 0) {
                beginMoveRows(QModelIndex(), from, from, QModelIndex(), i);
                _rows.move(from, i);
                endMoveRows();
                replaceAt(i, std::move(next[i]));
            } else {
                beginInsertRows(QModelIndex(), i, i);
                _rows.insert(i, std::move(next[i]));
                endInsertRows();
            }
        }
    }

private:
    // Removes, in runs from the end, every shown row whose key NEXT lacks.
    void removeRowsNotIn(const QList<Row>& next)
    {
        QSet<QString> kept;
        for (const Row& row : next)
            kept.insert(_keyOf(row));
        int end = static_cast<int>(_rows.size()) - 1;
        while (end >= 0) {
            if (kept.contains(_keyOf(_rows.at(end)))) {
                --end;
                continue;
            }
            int first = end;
            while (first > 0 && !kept.contains(_keyOf(_rows.at(first - 1))))
                --first;
            beginRemoveRows(QModelIndex(), first, end);
            _rows.remove(first, end - first + 1);
            endRemoveRows();
            end = first - 1;
        }
    }

    void replaceAt(int i, Row value)
    {
        if (_rows.at(i) == value)
            return;
        _rows[i] = std::move(value);
        const QModelIndex changed = index(i);
        emit dataChanged(changed, changed);
    }

    KeyOf _keyOf;
    Present _present;
    QList<Row> _rows;
};

} // namespace orbvane
