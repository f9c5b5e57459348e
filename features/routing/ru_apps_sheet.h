#pragma once

#include "features/routing/ru_apps_sheet_model.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace orbvane {

class AppButton;
class AppContainer;
class AppSearchField;
struct ScreenContext;

// The Russian apps sheet model's services in CONTAINER.
RuAppsSheetModelDeps ruAppsSheetModelDeps(AppContainer& container);

// The Russian apps sheet's content: the title, why the apps go where they
// go, "Compute automatically" (focused when the sheet opens), the search,
// "Add from computer" and one switch row per application. Binds a
// RuAppsSheetModel; snack bars go to the shell's host.
class RuAppsSheet : public QWidget {
    Q_OBJECT
public:
    RuAppsSheet(const ScreenContext& context, RuAppsInstalledList& installed, QWidget* parent = nullptr);

    RuAppsSheetModel& model() { return _model; }
    AppButton* computeButton() const { return _compute; }

private:
    void showState();
    void recompute();
    void pickFromDisk();
    void toggle(const RuAppRow& row);

    const ScreenContext& _context;
    RuAppsSheetModel _model;
    QLabel* _explanation;
    AppButton* _compute;
    AppSearchField* _search;
    AppButton* _addFromDisk;
    QWidget* _list;
    QVBoxLayout* _rows;
    RuAppsSheetView _shown;
    bool _shownOnce = false;
};

} // namespace orbvane
