#pragma once

#include <QAbstractListModel>
#include <QStringList>

class QWidget;

namespace orbvane {

// The log lines for a list view, oldest at the top: each in the theme's
// monospace face and its level's colour (error, the theme's amber for a
// warning, else the small body text's colour), as the theme of VIEW gives them.
class LogLinesModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit LogLinesModel(QWidget* view);

    void setLines(const QStringList& lines);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QWidget* _view;
    QStringList _lines;
};

} // namespace orbvane
