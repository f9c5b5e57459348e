#pragma once

#include "features/fileserver/relay_picker_model.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace orbvane {

class AppContainer;
class ListTile;
struct ScreenContext;

// The relay picker model's services, from the container.
RelayPickerModelDeps relayPickerModelDeps(AppContainer& container);

// The body of the access-server picker: the automatic row, then one radio
// row per relay. It asks the account for the relay list as it opens; its
// bottom sheet closes once a choice is stored.
class RelayPickerSheet : public QWidget {
    Q_OBJECT
public:
    explicit RelayPickerSheet(const ScreenContext& context, QWidget* parent = nullptr);

    RelayPickerModel& model() { return _model; }
    ListTile* autoRow() const { return _auto; }
    QList<ListTile*> hostRows() const { return _rows; }

signals:
    void done();

private:
    void showState();

    const ScreenContext& _context;
    RelayPickerModel _model;
    ListTile* _auto;
    QVBoxLayout* _list;
    QList<ListTile*> _rows;
    QStringList _shownHosts;
};

// Shows the picker in a bottom sheet over ANCHOR; completes when it closes.
QCoro::Task<void> openServerPicker(const ScreenContext& context, QWidget* anchor);

} // namespace orbvane
