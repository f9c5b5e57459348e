#pragma once

#include "features/fileserver/ignore_rules_model.h"
#include "features/screens/screen.h"

class QLabel;
class QStackedWidget;

namespace orbvane {

class AppButton;
class AppTextField;
struct RouteMatch;

// The page of "/ignore-rules": the ".stignore" editor of the active slot's
// shared folder, with the save button floating over its lower corner.
class IgnoreRulesScreen : public Screen {
    Q_OBJECT
public:
    IgnoreRulesScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent = nullptr);

    static Screen* create(const ScreenContext& context, const RouteMatch& match);

    IgnoreRulesModel& model() { return _model; }
    AppTextField* editor() const { return _editor; }
    AppButton* saveButton() const { return _save; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showState();
    void placeSave();

    IgnoreRulesModel _model;
    QStackedWidget* _pages;
    QLabel* _noFolder;
    QWidget* _editorPage;
    QLabel* _unreadable;
    AppTextField* _editor;
    AppButton* _save;
};

} // namespace orbvane
