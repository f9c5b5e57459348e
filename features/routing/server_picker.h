#pragma once

#include "features/routing/routing_drop_button.h"
#include "features/routing/server_picker_model.h"

#include <QCoroTask>

#include <optional>

namespace orbvane {

// The server picker: a drop-down button that names the current choice and
// opens a sheet of the choices when pressed. The sheet is built from the
// picker's model at the moment it opens; the selected entry takes the
// focus. A choice is sent as picked() (also the one already selected);
// dismissing the sheet sends nothing.
class ServerPicker : public RoutingDropButton {
    Q_OBJECT
public:
    ServerPicker(ServerPickerModel model, const QString& purpose, QWidget* parent = nullptr);

    void setModel(ServerPickerModel model);
    const ServerPickerModel& model() const { return _model; }

    // Shows the sheet; completes with the chosen id, none when dismissed.
    QCoro::Task<std::optional<QString>> openPicker();

signals:
    void picked(const QString& id);

private:
    ServerPickerModel _model;
    QString _purpose;
};

} // namespace orbvane
