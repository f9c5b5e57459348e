#pragma once

#include "features/screens/screen.h"
#include "features/servers/server_list_model.h"

class QStackedWidget;

namespace orbvane {

class AppButton;
class AppContainer;
class AppListView;
struct RouteMatch;
struct ServerListRow;
template <typename Row>
class RowListModel;

// What the page's model works through, taken from the container.
ServerListModelDeps serverListModelDeps(AppContainer& container);

// The page of "/servers": every stored server in its section, the empty
// state when there is none, and the floating "Add" button. It binds a
// ServerListModel; taps connect or open the editor, a tile's menu (its
// trailing dots, a right click or the menu key) connects, edits or deletes.
class ServerListScreen : public Screen {
    Q_OBJECT
public:
    ServerListScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent = nullptr);
    ~ServerListScreen() override;

    static Screen* create(const ScreenContext& context, const RouteMatch& match);

    // "actions": the first server's menu; "delete": its delete question.
    QStringList openNames() const override;
    bool open(const QString& name) override;

    ServerListModel& model() { return _model; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showState();
    void activate(int row);
    void showMenu(int row, const QPoint& globalPos);
    void connectTo(const QString& id);
    void edit(const QString& id);
    void confirmDelete(const QString& id);
    QString firstMenuTile() const;
    void placeAddButton();

    ServerListModel _model;
    QStackedWidget* _body;
    AppListView* _list;
    RowListModel<ServerListRow>* _rows;
    AppButton* _add;
};

} // namespace orbvane
