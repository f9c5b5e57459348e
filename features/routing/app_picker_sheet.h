#pragma once

#include "features/routing/app_picker_model.h"

#include <QList>
#include <QWidget>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace orbvane {

class AppButton;
class AppListStateView;
class AppSearchField;
class ListTile;
class VpnPlatformChannel;

// The app picker of the split-tunnelling page, the content of its bottom
// sheet: "Selected: N" with "Deselect all" and "Done", the search, "Add
// from computer", and a row with a box to tick per application. Binds an
// AppPickerModel; Done hands the selection to whoever opened the sheet.
class AppPickerSheet : public QWidget {
    Q_OBJECT
public:
    AppPickerSheet(VpnPlatformChannel& channel, const QStringList& packages, const AppLocalizations& texts,
                   QWidget* parent = nullptr);

    AppPickerModel& model() { return _model; }
    AppButton* doneButton() const { return _done; }
    // The rows shown now, in order.
    const QList<ListTile*>& rows() const { return _tiles; }

signals:
    // Done: the selection in the order it was made.
    void done(const QStringList& packages);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showState();
    void showRows(const QList<AppPickerRow>& rows);
    ListTile* makeRow(const AppPickerRow& row);
    static void showTick(ListTile& tile, bool checked);

    VpnPlatformChannel& _channel;
    AppPickerModel _model;
    QLabel* _selected;
    AppButton* _deselectAll;
    AppButton* _done;
    AppSearchField* _search;
    QStackedWidget* _body;
    AppListStateView* _state;
    QWidget* _list;
    QVBoxLayout* _rowLayout;
    QList<ListTile*> _tiles;
    QList<AppPickerRow> _rows;
    bool _focusPlaced = false;
};

} // namespace orbvane
