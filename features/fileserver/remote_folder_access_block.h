#pragma once

#include "features/fileserver/kit_panel_questions.h"
#include "features/fileserver/remote_folder_access_model.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace orbvane {

class AppButton;
class AppContainer;
class AppIconButton;
class LinearProgress;
class SwitchTile;
class TrashTile;
struct ScreenContext;

// The remote-access model's services, from the container.
RemoteFolderAccessModelDeps remoteFolderAccessModelDeps(AppContainer& container);

// The card about remote access to the active slot's folder, at most 420
// wide: open or close access (with the password change and the help), the
// internet and sync switches with the sync status, the trash, the server's
// error and the addresses. Binds a RemoteFolderAccessModel.
class RemoteFolderAccessBlock : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 420;

    explicit RemoteFolderAccessBlock(const ScreenContext& context, QWidget* parent = nullptr);

    RemoteFolderAccessModel& model() { return _model; }
    SwitchTile* internetSwitch() const { return _internet; }
    SwitchTile* syncSwitch() const { return _sync; }

private:
    void showState();
    void showAddresses(const RemoteFolderAccessView& view);
    void showSyncErrors();

    const ScreenContext& _context;
    KitPanelQuestions _questions;
    RemoteFolderAccessModel _model;
    AppButton* _open;
    QWidget* _runningRow;
    SwitchTile* _internet;
    SwitchTile* _sync;
    QWidget* _syncIcon;
    QWidget* _syncDetail;
    LinearProgress* _syncBar;
    QWidget* _syncButtons;
    AppButton* _errorsButton;
    TrashTile* _trash;
    QLabel* _error;
    QWidget* _addresses;
    QVBoxLayout* _addressColumn;
    std::optional<RemoteFolderAccessView> _shownAddresses;
};

} // namespace orbvane
