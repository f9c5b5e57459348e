#pragma once

#include "features/widgets/app_icons.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QItemSelectionModel;

namespace orbvane {

// One entry of a file list as it is shown, worked out when the listing is
// made: nothing of it is looked up or read while the list paints.
struct BrowserItem {
    // Names the item across listings (a path, an href); unique in a list.
    QString key;
    QString title;
    // The size or item count, ready to show; empty until measured.
    QString subtitle;
    AppIcons::Name icon = AppIcons::Name::File;
    // Shown at the end of the row outside selection mode.
    std::optional<AppIcons::Name> trailingIcon;
    // The picture a tile shows (an image; a PDF's is made on demand, see
    // BrowserItemModel::setPictureSource), and when that file last changed.
    QString picturePath;
    QDateTime pictureModified;
    bool pdfPicture = false;
    bool accent = false;
    bool shared = false;
    bool video = false;
    // The row keeps room for a second line while it is blank.
    bool measured = false;

    friend bool operator==(const BrowserItem&, const BrowserItem&) = default;
};

// The item model of both file lists (the local folder and a remote one):
// one BrowserItem per row, found by key through a hash, and the selection
// in one QItemSelectionModel that the list view shows. Updates tell views
// only what changed (rows removed, inserted, moved, changed), never a
// reset, so scroll position and the current row stay. In selection mode
// rows show a mark (BrowserMarkRole) and, where marks replace icons, a
// check circle in place of the icon; the trailing icon is hidden.
class BrowserItemModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The picture file a PDF item's tile shows now (empty while it is made).
    using PictureSource = std::function<QString(const QString& pdfPath)>;

    explicit BrowserItemModel(QObject* parent = nullptr);

    // The selection the view shows: set the view's selection model to it.
    QItemSelectionModel* selection() const { return _selection; }

    void setItems(QList<BrowserItem> items);
    const QList<BrowserItem>& items() const { return _items; }
    const BrowserItem& item(int row) const { return _items.at(row); }
    // The row of KEY, or -1.
    int rowOfKey(const QString& key) const { return _rows.value(key, -1); }

    // Selection mode, and the items selected in it (keys not listed are
    // left out).
    void setSelection(bool selecting, const QStringList& keys);
    bool selecting() const { return _selecting; }
    bool isSelected(int row) const;
    // Rows show the mark in place of their icon in selection mode.
    void setMarksReplaceIcons(bool replace);
    void setPictureSource(PictureSource source) { _pictureSource = std::move(source); }
    // Tells views that the item of KEY looks different (its picture came).
    void refreshKey(const QString& key);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void removeItemsNotIn(const QList<BrowserItem>& next);
    void reindex(int from, int to);
    void refreshAll();

    QList<BrowserItem> _items;
    QHash<QString, int> _rows;
    QItemSelectionModel* _selection;
    bool _selecting = false;
    bool _marksReplaceIcons = true;
    PictureSource _pictureSource;
};

} // namespace orbvane
