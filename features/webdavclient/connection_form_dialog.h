#pragma once

#include "core/webdavclient/webdav_connection.h"
#include "features/webdavclient/connection_form_model.h"
#include "features/widgets/modal_overlay.h"

#include <QCoroTask>

#include <optional>

class QLabel;

namespace orbvane {

class AppTextField;
class DialogCard;
class Platform;
struct ScreenContext;

// The add and edit dialog of a connection over ConnectionFormModel: name,
// address (with a paste button), login and password (with an eye), an
// error line, Cancel and Save.
class ConnectionFormDialog : public ModalOverlay {
    Q_OBJECT
public:
    ConnectionFormDialog(QWidget* anchor, const AppLocalizations& texts, Platform& platform,
                         std::optional<WebDavConnection> initial);

    ConnectionFormModel& model() { return _model; }
    AppTextField* nameField() const { return _name; }
    AppTextField* addressField() const { return _address; }
    AppTextField* loginField() const { return _login; }
    AppTextField* passwordField() const { return _password; }
    void save();

protected:
    QRect panelRect() const override;
    void layoutPanel() override;

private:
    void showState();

    ConnectionFormModel _model;
    Platform& _platform;
    DialogCard* _card;
    AppTextField* _name;
    AppTextField* _address;
    AppTextField* _login;
    AppTextField* _password;
    QLabel* _error;
};

// Opens the form over the window of ANCHOR: the filled-in connection (with
// the id of INITIAL, or an empty one), or none when cancelled.
QCoro::Task<std::optional<WebDavConnection>> showWebDavConnectionForm(ScreenContext context, QWidget* anchor,
                                                                      std::optional<WebDavConnection> initial);

} // namespace orbvane
