/*
 * Serves log lines to a list view, one row each, and looks up the view's theme on each data() call
 * instead of storing fonts or colours.
 */
#include "features/settings/log_lines_model.h"

#include "features/settings/logs_model.h"
#include "theme/theme_scope.h"

#include <QWidget>

namespace orbvane {

// The view is also the QObject parent, so the model is deleted with the widget whose theme it
// reads.
LogLinesModel::LogLinesModel(QWidget* view) : QAbstractListModel(view), _view(view) {}

void LogLinesModel::setLines(const QStringList& lines)
{
    // A reset makes the view drop its selection and current row, so an unchanged list must not
    // cause one.
    if (lines == _lines)
        return;
    beginResetModel();
    _lines = lines;
    endResetModel();
}

int LogLinesModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: only the invisible root has rows.
    return parent.isValid() ? 0 : int(_lines.size());
}

QVariant LogLinesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _lines.size())
        return {};
    const QString& line = _lines.at(index.row());
    const AppTheme& theme = ThemeScope::of(_view);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return line;
    case Qt::FontRole:
        return theme.monoFont(TextRole::BodySmall);
    case Qt::ForegroundRole: {
        // An "E" line gets the error colour, a "W" line amber, and other lines the muted one.
        const QChar level = LogsModel::extractLevel(line);
        if (level == QLatin1Char('E'))
            return theme.colors().error;
        if (level == QLatin1Char('W'))
            return theme.amberAccent();
        return theme.colors().onSurfaceVariant;
    }
    default:
        return {};
    }
}

} // namespace orbvane
