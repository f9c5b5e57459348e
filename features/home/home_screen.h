#pragma once

#include "features/home/home_view_model.h"
#include "features/screens/screen.h"

#include <memory>

class QLabel;
class QTimer;

namespace orbvane {

class AccountMenuButton;
class AppButton;
class AppCard;
class AppContainer;
class AppIconButton;
class HomeRemoteFolderSection;
class HomeStatusIcon;
class KitHomeQuestions;
class ToneLabel;
struct RouteMatch;

// What the page's model works through, taken from the container.
HomeViewModelDeps homeViewModelDeps(AppContainer& container);

// The page of "/": the VPN's state in large, the account line, the cards
// and badges, the connect and refresh buttons and the remote folder. It
// binds a HomeViewModel, lends its context to the app's home session
// (HomeSessionService: notices, the hand-off question) while it exists,
// and answers Back while it is shown (refused while the tunnel is up).
class HomeScreen : public Screen {
    Q_OBJECT
public:
    HomeScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent = nullptr);
    ~HomeScreen() override;

    static Screen* create(const ScreenContext& context, const RouteMatch& match);

    // "accounts": the account menu; "handoff": the hand-over question for
    // the owner slot of the tunnel (or a made-up one).
    QStringList openNames() const override;
    bool open(const QString& name) override;

    HomeViewModel& model() { return *_model; }
    // The column's ten parts, top to bottom (for tests).
    QList<QWidget*> columnParts() const { return _parts; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildUpdateBanner(QWidget* parent);
    QWidget* buildSystemCard(QWidget* parent);
    QWidget* buildDualRoute(QWidget* parent);
    QWidget* buildAdminBadge(QWidget* parent);
    QWidget* buildButtons(QWidget* parent);
    void showState();
    void refreshReleased();

    std::unique_ptr<KitHomeQuestions> _questions;
    std::unique_ptr<HomeViewModel> _model;
    QList<QWidget*> _parts;
    AccountMenuButton* _accounts = nullptr;
    AppIconButton* _floating = nullptr;
    QWidget* _updateBanner = nullptr;
    QLabel* _updateText = nullptr;
    HomeStatusIcon* _statusIcon = nullptr;
    QLabel* _statusText = nullptr;
    ToneLabel* _accountLine = nullptr;
    QWidget* _systemCard = nullptr;
    QLabel* _systemText = nullptr;
    QWidget* _dualRoute = nullptr;
    QLabel* _internetRoute = nullptr;
    QLabel* _homeRoute = nullptr;
    QWidget* _adminBadge = nullptr;
    QLabel* _adminText = nullptr;
    AppButton* _connect = nullptr;
    // The connect button had the keyboard focus when it went off: the page
    // holds it meanwhile and hands it back when the button is on again.
    bool _connectFocusHeld = false;
    AppButton* _disconnect = nullptr;
    AppButton* _cancel = nullptr;
    ToneLabel* _hint = nullptr;
    ToneLabel* _pausedNote = nullptr;
    AppButton* _refresh = nullptr;
    QTimer* _longPress = nullptr;
    bool _longPressed = false;
    HomeRemoteFolderSection* _remoteFolder = nullptr;
    bool _shownOnce = false;
};

} // namespace orbvane
