#pragma once

#include "features/account/confirm_login_model.h"
#include "features/screens/screen.h"

#include <memory>

class QLabel;

namespace orbvane {

struct RouteMatch;
class AppContainer;
class ToneLabel;

// What the page's model works through, taken from the container.
ConfirmLoginModelDeps confirmLoginModelDeps(AppContainer& container);

// "/confirm-login" and "/confirm-contact": sends the link's token once and
// shows the outcome, with a button to the account page in every state.
class ConfirmLoginScreen : public Screen {
    Q_OBJECT
public:
    ConfirmLoginScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent = nullptr);
    ~ConfirmLoginScreen() override;

    static Screen* create(const ScreenContext& context, const RouteMatch& match);

    ConfirmLoginModel& model() { return *_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showState();

    std::unique_ptr<ConfirmLoginModel> _model;
    QWidget* _progress;
    QLabel* _icon;
    ToneLabel* _message;
    bool _started = false;
};

} // namespace orbvane
