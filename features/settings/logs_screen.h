#pragma once

#include "features/screens/screen.h"
#include "features/settings/logs_model.h"

class QListView;
class QStackedLayout;

namespace orbvane {

class AppIconButton;
class LogLinesModel;
struct RouteMatch;

// The page of "/logs": the VPN service's recent lines, newest at the
// bottom, with refresh (always), copy and clear (only with lines) in the
// app bar. Reads the lines as it opens. Binds a LogsModel.
class LogsScreen : public Screen {
    Q_OBJECT
public:
    LogsScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent = nullptr);

    static Screen* create(const ScreenContext& context, const RouteMatch& match);

    LogsModel& model() { return _model; }
    AppIconButton* refreshButton() const { return _refresh; }
    AppIconButton* copyButton() const { return _copy; }
    AppIconButton* clearButton() const { return _clear; }
    QListView* list() const { return _list; }

    void copy();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showState();
    void keepAtBottom();

    LogsModel _model;
    AppIconButton* _refresh;
    AppIconButton* _copy;
    AppIconButton* _clear;
    QStackedLayout* _stack;
    QListView* _list;
    LogLinesModel* _lines;
};

} // namespace orbvane
