#pragma once

#include "features/servers/server_form_model.h"

#include <QHash>
#include <QWidget>

class QComboBox;
class QLabel;

namespace orbvane {

class AppButton;
class AppLocalizations;
class AppTextField;
class SegmentedSelector;

// The server form: the protocol selector, name, address and port, then the
// WireGuard or the VLESS fields, and the submit button (focused on open).
// It binds a ServerFormModel and asks for a save with submitRequested();
// the page that holds it stores the server.
class ServerFormWidget : public QWidget {
    Q_OBJECT
public:
    ServerFormWidget(ServerFormModel& model, const AppLocalizations& texts, const QString& submitLabel,
                     QWidget* parent = nullptr);

    ServerFormModel& model() { return _model; }
    // While the page stores the server, the button waits.
    void setBusy(bool busy);
    AppButton* submitButton() const { return _submit; }

signals:
    void submitRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    AppTextField* addField(QWidget* group, const QString& label, QString ServerFormValues::*field, bool secret = false);
    QComboBox* addChoice(QWidget* group, const QString& label, const QStringList& items,
                         QString ServerFormValues::*field, const QString& cleared);
    void showState();
    void alignCaptions();

    ServerFormModel& _model;
    SegmentedSelector* _proto;
    AppTextField* _host;
    QWidget* _wireGuard;
    QWidget* _vless;
    QWidget* _reality;
    AppButton* _submit;
    QHash<AppTextField*, QString ServerFormValues::*> _fields;
    QHash<QComboBox*, QString ServerFormValues::*> _choices;
    QList<QLabel*> _captions;
    QString _language;
    bool _shown = false;
};

} // namespace orbvane
