#pragma once

#include "features/account/reset_password_model.h"
#include "features/screens/screen.h"

#include <memory>

namespace orbvane {

struct RouteMatch;
class AppButton;
class AppContainer;
class AppTextField;
class ToneLabel;

// What the page's model works through, taken from the container.
ResetPasswordModelDeps resetPasswordModelDeps(AppContainer& container);

// "/reset-password": step 1 mails a reset code to the account e-mail, step
// 2 sets a new password with it (the link's token fills the code).
class ResetPasswordScreen : public Screen {
    Q_OBJECT
public:
    ResetPasswordScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent = nullptr);
    ~ResetPasswordScreen() override;

    static Screen* create(const ScreenContext& context, const RouteMatch& match);

    ResetPasswordModel& model() { return *_model; }
    AppTextField* emailField() const { return _email; }
    AppTextField* codeField() const { return _code; }
    AppTextField* passwordField() const { return _password; }

private:
    void showState();

    std::unique_ptr<ResetPasswordModel> _model;
    AppTextField* _email;
    AppTextField* _code;
    AppTextField* _password;
    AppButton* _send;
    AppButton* _change;
    ToneLabel* _info;
    ToneLabel* _error;
};

} // namespace orbvane
