#pragma once

#include "features/screens/screen.h"
#include "features/settings/battery_tile_model.h"
#include "features/settings/camera_tile_model.h"
#include "features/settings/oem_helper_model.h"
#include "features/settings/repair_tile_model.h"
#include "features/settings/settings_model.h"
#include "features/widgets/app_icons.h"

#include <QHash>

class QVBoxLayout;

namespace orbvane {

class AppContainer;
class AppDropDown;
class ListTile;
class SwitchTile;
class UpdateTile;
struct RouteMatch;

// What the page's model works through, taken from the container.
SettingsModelDeps settingsModelDeps(AppContainer& container);

// The page of "/settings": one scrolling column of the app's, the VPN's and
// the personal folder's settings, in a centred column at most 640 wide.
// Binds a SettingsModel (each row shows its notifier's value; a switch
// moves once the notifier publishes) and the models of the rows with state
// of their own.
class SettingsScreen : public Screen {
    Q_OBJECT
public:
    static constexpr int maxColumnWidth = 640;

    SettingsScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent = nullptr);

    static Screen* create(const ScreenContext& context, const RouteMatch& match);

    QStringList openNames() const override;
    bool open(const QString& name) override;

    SettingsModel& model() { return _model; }
    // The entry of row KEY (a tile, switch, header or holder), or null.
    QWidget* entry(const QString& key) const { return _entries.value(key); }
    SwitchTile* switchTile(const QString& key) const;
    UpdateTile* updateTile() const { return _update; }

    // The intents the rows and --open run; each completes once its sheet
    // or dialog closed.
    QCoro::Task<void> pickTheme();
    QCoro::Task<void> pickButtonsPlace();
    QCoro::Task<void> pickAdBlock();
    QCoro::Task<void> pickCamera();
    QCoro::Task<void> showAbout();

private:
    void addRow(const SettingsRow& row);
    QWidget* makeEntry(const SettingsRow& row);
    QWidget* makeTile(const QString& key);
    QWidget* makeOemTile();
    QWidget* makePasteFormatTile();
    void showState();
    void showTiles();
    struct EntryRow;
    struct OpenRow;
    static const EntryRow* entryRow(const QString& key);
    static const QList<OpenRow>& openRows();
    static AppIcons::Name iconOf(const QString& key);
    void toggled(const QString& key, bool on);
    void tapped(const QString& key);
    void repair();
    void showSnack(const QString& text);

    SettingsModel _model;
    CameraTileModel _camera;
    BatteryTileModel _battery;
    OemHelperModel _oem;
    RepairTileModel _repair;
    QVBoxLayout* _column = nullptr;
    // Per row: the holder (its divider or gap, then the entry) and the entry.
    QHash<QString, QWidget*> _holders;
    QHash<QString, QWidget*> _entries;
    QWidget* _firstHolder = nullptr;
    UpdateTile* _update = nullptr;
    ListTile* _cameraTile = nullptr;
    ListTile* _batteryTile = nullptr;
    ListTile* _repairTile = nullptr;
    AppDropDown* _imageFormat = nullptr;
    AppDropDown* _textFormat = nullptr;
};

} // namespace orbvane
