#pragma once

#include "features/myserver/collapsible_card.h"
#include "features/myserver/my_server_wg_section_model.h"

#include <memory>

class QLabel;
class QVBoxLayout;

namespace orbvane {

class AppButton;
class AppContainer;
class ListTile;
class MyServerQuestions;
class OwnServerPowerCard;
class SwitchTile;
class ToneLabel;
struct ScreenContext;

// The WireGuard section model's services in CONTAINER.
MyServerWgSectionModelDeps myServerWgSectionModelDeps(AppContainer& container);

// The WireGuard block of the my-server page: one expandable card with the
// power, devices, route and settings cards, bound to its model.
class MyServerWgSection : public CollapsibleCard {
    Q_OBJECT
public:
    MyServerWgSection(const ScreenContext& context, std::shared_ptr<MyServerQuestions> dialogs,
                      QWidget* parent = nullptr);
    ~MyServerWgSection() override;

    MyServerWgSectionModel& model() { return *_model; }
    void firstFrameShown();
    // "wg-add", "wg-port", "wg-mtu", "wg-regen", and for the first device
    // "wg-qr", "wg-rename", "wg-delete"; false for another name.
    bool open(const QString& name);

private:
    bool openForFirstDevice(const QString& name);
    QWidget* buildDevicesCard(QWidget* parent);
    QWidget* buildRouteCard(QWidget* parent);
    QWidget* buildSettingsCard(QWidget* parent);
    QWidget* buildDevice(const MyServerWgDeviceView& device, bool busy, QWidget* parent);
    void showState();
    void run(QCoro::Task<void> task);

    const ScreenContext& _context;
    std::unique_ptr<MyServerWgSectionModel> _model;
    OwnServerPowerCard* _power = nullptr;
    ToneLabel* _noDevices = nullptr;
    QWidget* _devicesBox = nullptr;
    QVBoxLayout* _devicesLayout = nullptr;
    AppButton* _addDevice = nullptr;
    QLabel* _route = nullptr;
    QWidget* _routeCopy = nullptr;
    ToneLabel* _routeUnknown = nullptr;
    ListTile* _port = nullptr;
    ListTile* _mtu = nullptr;
    ListTile* _subnet = nullptr;
    ListTile* _home = nullptr;
    SwitchTile* _autostart = nullptr;
    SwitchTile* _allowLan = nullptr;
    ListTile* _regen = nullptr;
    std::optional<MyServerWgSectionView> _shown;
};

} // namespace orbvane
