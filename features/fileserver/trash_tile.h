#pragma once

#include "features/fileserver/kit_panel_questions.h"
#include "features/fileserver/trash_tile_model.h"

#include <QWidget>

class QLabel;

namespace orbvane {

class AppDropDown;
class AppIconButton;
struct ScreenContext;

// The trash of the shared folder in one row: its size, how long deleted
// files are kept, and the empty button (off while the trash is empty).
class TrashTile : public QWidget {
    Q_OBJECT
public:
    explicit TrashTile(const ScreenContext& context, QWidget* parent = nullptr);

    TrashTileModel& model() { return _model; }
    AppDropDown* retention() const { return _retention; }
    AppIconButton* emptyButton() const { return _empty; }

private:
    void showState();

    KitPanelQuestions _questions;
    TrashTileModel _model;
    QLabel* _size;
    AppDropDown* _retention;
    AppIconButton* _empty;
};

} // namespace orbvane
