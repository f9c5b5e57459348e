#pragma once

#include "core/network/update_service.h"
#include "features/settings/update_tile_model.h"

#include <QWidget>

namespace orbvane {

class AppButton;
class ListTile;
struct ScreenContext;

// Shows a small progress circle at the end of TILE while BUSY, else the
// refresh icon (the update and repair rows).
void showBusy(ListTile* tile, bool busy);

// The update row: the installed version and the last check's result, a
// check on tap (not while one runs), and the install button below while a
// newer version is offered. Binds an UpdateTileModel.
class UpdateTile : public QWidget {
    Q_OBJECT
public:
    explicit UpdateTile(const ScreenContext& context, QWidget* parent = nullptr);

    UpdateTileModel& model() { return _model; }
    ListTile* tile() const { return _tile; }
    AppButton* installButton() const { return _install; }

private:
    void showState();
    void install();

    const ScreenContext& _context;
    // The manifests as the app reads them (the same options as the
    // container's update check).
    UpdateService _updates;
    UpdateTileModel _model;
    ListTile* _tile;
    AppButton* _install;
};

} // namespace orbvane
