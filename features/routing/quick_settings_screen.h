#pragma once

#include "features/routing/quick_settings_model.h"
#include "features/screens/screen.h"

#include <QHash>

namespace orbvane {

class AppContainer;
class FileServerContent;
class RoutingQuickControls;
class SwitchTile;
struct RouteMatch;

// The quick-settings model's services in CONTAINER.
QuickSettingsModelDeps quickSettingsModelDeps(AppContainer& container);

// The page of "/quick-settings": the routing block, the slot of the active
// account's file-server card, the five floating-button switches, the
// ignore rules and the reset of the folder sync, in a centred column at
// most 640 wide. Binds a QuickSettingsModel; each switch shows its own
// notifier's value.
class QuickSettingsScreen : public Screen {
    Q_OBJECT
public:
    static constexpr int maxColumnWidth = 640;

    QuickSettingsScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent = nullptr);

    static Screen* create(const ScreenContext& context, const RouteMatch& match);

    QStringList openNames() const override;
    bool open(const QString& name) override;

    QuickSettingsModel& model() { return _model; }
    RoutingQuickControls* routing() const { return _routing; }
    // Row 3: the file-server card and the divider after it.
    QWidget* fileServerSlot() const { return _fileServerSlot; }
    FileServerContent* fileServerCard() const { return _fileServerCard; }
    SwitchTile* buttonSwitch(QuickButtonNotifier::Kind kind) const { return _switches.value(int(kind)); }

private:
    void showState();
    void setButton(QuickButtonNotifier::Kind kind, bool on);
    void resetSync();

    QuickSettingsModel _model;
    RoutingQuickControls* _routing = nullptr;
    QWidget* _fileServerSlot = nullptr;
    FileServerContent* _fileServerCard = nullptr;
    QHash<int, SwitchTile*> _switches;
};

} // namespace orbvane
