#pragma once

#include "features/screens/screen.h"
#include "features/servers/edit_server_model.h"

#include <memory>

class QStackedWidget;

namespace orbvane {

class AppBar;
class AppContainer;
class AppIconButton;
class ServerFormModel;
class ServerFormWidget;
struct RouteMatch;

// What the page's model works through, taken from the container.
EditServerModelDeps editServerModelDeps(AppContainer& container);

// The page of "/servers/edit/:id": "Server not found", the preset notice of
// a managed server, or the server form with a delete action. The form is
// built once, from the server as stored when it first shows; it binds an
// EditServerModel and closes after a save or a delete.
class EditServerScreen : public Screen {
    Q_OBJECT
public:
    EditServerScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent = nullptr);
    ~EditServerScreen() override;

    static Screen* create(const ScreenContext& context, const RouteMatch& match);

    // "delete": the delete question.
    QStringList openNames() const override;
    bool open(const QString& name) override;

    EditServerModel& model() { return _model; }
    // The form, once shown.
    ServerFormModel* form() { return _form.get(); }

private:
    void showState();
    QWidget* notice(const QString& text, bool preset);
    void save();
    void confirmDelete();

    EditServerModel _model;
    std::unique_ptr<ServerFormModel> _form;
    AppBar* _bar;
    AppIconButton* _delete;
    QStackedWidget* _body;
    QWidget* _notFound;
    QWidget* _preset = nullptr;
    ServerFormWidget* _formWidget = nullptr;
};

} // namespace orbvane
