#pragma once

#include "features/account/account_menu_model.h"
#include "features/widgets/app_icon_button.h"

#include <memory>

namespace orbvane {

class AppContainer;
class AppMenu;
struct ScreenContext;

// What the button's model works through, taken from the container.
AccountMenuModelDeps accountMenuModelDeps(AppContainer& container);

// The account switcher of the app bars: a person icon ("Accounts") that
// opens the menu of slots, "Add account" and "Remove account"; disabled
// while a switch, add or remove runs. Binds an AccountMenuModel.
class AccountMenuButton : public AppIconButton {
    Q_OBJECT
public:
    AccountMenuButton(const ScreenContext& context, QWidget* parent = nullptr);
    ~AccountMenuButton() override;

    AccountMenuModel& model() { return *_model; }
    // Opens the menu under the button; the menu, for tests and the devtool.
    AppMenu* openMenu();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showState();
    void choose(const QString& value);

    const ScreenContext& _context;
    std::unique_ptr<AccountMenuModel> _model;
    bool _started = false;
};

} // namespace orbvane
