#pragma once

#include "features/screens/screen.h"
#include "features/servers/add_server_model.h"
#include "features/servers/server_form_model.h"

class QStackedWidget;

namespace orbvane {

class AppButton;
class AppTextField;
class SegmentedSelector;
class ServerFormWidget;
struct RouteMatch;

// The page of "/servers/add": the "Manual" tab (the server form) and the
// "Import" tab (a share link or .conf text, or a .conf file). It binds an
// AddServerModel and a ServerFormModel and closes after a stored server.
class AddServerScreen : public Screen {
    Q_OBJECT
public:
    AddServerScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent = nullptr);

    static Screen* create(const ScreenContext& context, const RouteMatch& match);

    // "import": the import tab.
    QStringList openNames() const override;
    bool open(const QString& name) override;

    AddServerModel& model() { return _model; }
    ServerFormModel& form() { return _form; }

private:
    QWidget* manualTab();
    QWidget* importTab();
    void showState();
    void saveManual();
    void importText();
    void pickConfFile();
    // What an intent ended with: a snack bar, and the page closes when a
    // server was stored.
    void finish(const AddServerModel::Outcome& outcome);

    AddServerModel _model;
    ServerFormModel _form;
    SegmentedSelector* _tabs;
    QStackedWidget* _pages;
    ServerFormWidget* _formWidget = nullptr;
    AppTextField* _importText = nullptr;
    AppButton* _importButton = nullptr;
    AppButton* _pickButton = nullptr;
};

} // namespace orbvane
