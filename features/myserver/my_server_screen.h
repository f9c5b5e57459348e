/*
 * Declares the screen that shows a page model's state in widgets and sends user actions back to
 * it. The build methods return the parts of the page, and the show methods take a MyServerPageView
 * and bring those parts up to date, with _shown able to hold one such view between calls. Actions
 * that run as coroutines go through run(). The WireGuard part is a separate widget with its own
 * model, reached through wgSection().
 */
#pragma once

#include "features/myserver/my_server_page_view.h"
#include "features/screens/screen.h"

#include <QCoroTask>

#include <memory>

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace orbvane {

class AppButton;
class AppContainer;
class AppDropDown;
class CollapsibleCard;
class ListTile;
class MyServerPageModel;
class MyServerWgSection;
class OwnServerPowerCard;
class SwitchTile;
class ToneLabel;
class KitMyServerQuestions;
struct MyServerPageModelDeps;
struct RouteMatch;

// The my-server page model's services in CONTAINER.
MyServerPageModelDeps myServerPageModelDeps(AppContainer& container);

// "/my-server": this computer as a VLESS and a WireGuard server, and the
// own servers elsewhere to connect through. Binds MyServerPageModel (and
// the section's own model) to the kit.
class MyServerScreen : public Screen {
    Q_OBJECT
public:
    MyServerScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent = nullptr);
    // Declared here and defined where MyServerPageModel is complete: _model is a unique_ptr to a
    // type that this header only forward-declares, and deleting it needs the full type.
    ~MyServerScreen() override;

    static Screen* create(const ScreenContext& context, const RouteMatch& match);

    QStringList openNames() const override;
    bool open(const QString& name) override;

    MyServerPageModel& model() { return *_model; }
    // Dereferences _wg, which starts as null, so it may be called only once the section has been
    // built.
    MyServerWgSection& wgSection() { return *_wg; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildIntro(QWidget* parent);
    QWidget* buildConnectRow(QWidget* parent);
    CollapsibleCard* buildClientGroup(QWidget* parent);
    CollapsibleCard* buildVlessGroup(QWidget* parent);
    QWidget* buildAccessCard(QWidget* parent);
    QWidget* buildLinkCard(QWidget* parent);
    QWidget* buildSettingsCard(QWidget* parent);
    QWidget* buildTile(const MyServerTileView& tile, QWidget* parent);
    void showState();
    void showConnectRow(const MyServerPageView& view);
    void showTiles(const MyServerPageView& view);
    void showLink(const MyServerPageView& view);
    // Takes the task by value, so the caller gives up the coroutine and gets nothing back to wait
    // on.
    void run(QCoro::Task<void> task);
    // The dialogs "lan", "rename" and "forget" of the first own server.
    bool openForFirstServer(const QString& name);

    // Declared before _model, so it is destroyed after it: members go in reverse order.
    std::shared_ptr<KitMyServerQuestions> _dialogs;
    std::unique_ptr<MyServerPageModel> _model;
    QWidget* _column = nullptr;
    QWidget* _connectRow = nullptr;
    QBoxLayout* _connectLayout = nullptr;
    AppDropDown* _picker = nullptr;
    AppButton* _connect = nullptr;
    CollapsibleCard* _clientGroup = nullptr;
    QWidget* _tilesBox = nullptr;
    QVBoxLayout* _tilesLayout = nullptr;
    ToneLabel* _clientEmpty = nullptr;
    QWidget* _lanHelp = nullptr;
    QBoxLayout* _addButtons = nullptr;
    CollapsibleCard* _vlessGroup = nullptr;
    OwnServerPowerCard* _power = nullptr;
    ToneLabel* _host = nullptr;
    QList<QWidget*> _accessLines;
    AppButton* _recheck = nullptr;
    QLabel* _link = nullptr;
    // Starts at -1, which no real widget width can equal.
    int _linkWidth = -1;
    QList<AppButton*> _linkButtons;
    QBoxLayout* _linkButtonsLayout = nullptr;
    CollapsibleCard* _details = nullptr;
    QVBoxLayout* _detailsLayout = nullptr;
    ListTile* _port = nullptr;
    ListTile* _decoy = nullptr;
    SwitchTile* _autostart = nullptr;
    SwitchTile* _allowLan = nullptr;
    ListTile* _lanSubnet = nullptr;
    MyServerWgSection* _wg = nullptr;
    // Empty until a view is stored. Holding it by value needs the complete type, hence the include
    // of the page view header.
    std::optional<MyServerPageView> _shown;
};

} // namespace orbvane
