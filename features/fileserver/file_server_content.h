#pragma once

#include "features/fileserver/file_server_card_model.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace orbvane {

class AppButton;
class AppContainer;
class AppDropDown;
class AppIconButton;
class AppTextField;
class ListTile;
class SwitchTile;
struct ScreenContext;

// The card model's services, from the container.
FileServerCardModelDeps fileServerCardModelDeps(AppContainer& container);

// The "My folder" card: binds a FileServerCardModel to the kit. The
// connection section is rebuilt when its addresses change; the fields keep
// what the user types.
class FileServerContent : public QWidget {
    Q_OBJECT
public:
    explicit FileServerContent(const ScreenContext& context, QWidget* parent = nullptr);

    FileServerCardModel& model() { return _model; }
    SwitchTile* accessSwitch() const { return _access; }
    SwitchTile* remoteSwitch() const { return _remote; }
    // Opens the access-server picker.
    void openRelays();

private:
    void showState();
    void showConnection(const FileServerCardView& view);
    void renameDevice();

    const ScreenContext& _context;
    FileServerCardModel _model;
    AppIconButton* _floating;
    SwitchTile* _access;
    SwitchTile* _remote;
    SwitchTile* _autoStart;
    AppDropDown* _autoOff;
    ListTile* _device;
    QLabel* _error;
    QLabel* _folder;
    AppTextField* _username;
    AppTextField* _password;
    AppTextField* _port;
    QWidget* _connection;
    QVBoxLayout* _connectionColumn;
    // What the connection section was built for.
    std::optional<FileServerCardView> _shownConnection;
};

} // namespace orbvane
