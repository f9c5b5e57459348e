#pragma once

#include "features/routing/split_tunnel_screen_model.h"
#include "features/screens/screen.h"

#include <QCoroTask>
#include <QStringList>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace orbvane {

class AppButton;
class AppCard;
class AppSwitch;
class ModeCard;
class ThemedIcon;
struct RouteMatch;

// The page of "/split-tunneling": the switch in its box, then either the
// off state with "Enable", or the two mode cards, the stored packages (or
// the mode's empty hint) and "Select apps", which opens the app picker in
// a bottom sheet. Binds a SplitTunnelScreenModel.
class SplitTunnelScreen : public Screen {
    Q_OBJECT
public:
    SplitTunnelScreen(const ScreenContext& context, QWidget* parent = nullptr);

    static Screen* create(const ScreenContext& context, const RouteMatch& match);

    // "app-picker": the picker's sheet.
    QStringList openNames() const override { return {QStringLiteral("app-picker")}; }
    bool open(const QString& name) override;

    SplitTunnelScreenModel& model() { return _model; }
    // Opens the picker over the stored packages; Done stores its list,
    // a dismissal keeps them.
    QCoro::Task<void> showAppPicker();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildToggle();
    QWidget* buildDisabledState();
    QWidget* buildEnabledBody();
    void showState();
    void showPackages(const QStringList& packages);

    SplitTunnelScreenModel _model;
    AppCard* _toggleBox;
    ThemedIcon* _toggleIcon;
    QLabel* _status;
    AppSwitch* _switch;
    QStackedWidget* _body;
    QWidget* _disabled;
    QWidget* _enabled;
    ModeCard* _exclude;
    ModeCard* _include;
    QLabel* _header;
    AppButton* _clear;
    QStackedWidget* _appsArea;
    QWidget* _packagesList;
    QVBoxLayout* _packagesLayout;
    QWidget* _emptyApps;
    QLabel* _emptyHint;
    QStringList _shownPackages;
    bool _focusPlaced = false;
};

} // namespace orbvane
