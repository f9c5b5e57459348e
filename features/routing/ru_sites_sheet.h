#pragma once

#include "features/routing/ru_sites_sheet_model.h"

#include <QWidget>

class QVBoxLayout;

namespace orbvane {

class AppButton;
class AppContainer;
class AppSearchField;
class AppTextField;
class SwitchTile;
struct ScreenContext;

// The Russian sites sheet model's services in CONTAINER.
RuSitesSheetModelDeps ruSitesSheetModelDeps(AppContainer& container);

// The Russian sites sheet's content: the title, what the list is for, the
// whole-zones switch (focused when the sheet opens), the add field with its
// button, the search and one row per domain with a delete button. Binds a
// RuSitesSheetModel; snack bars go to the shell's host.
class RuSitesSheet : public QWidget {
    Q_OBJECT
public:
    explicit RuSitesSheet(const ScreenContext& context, QWidget* parent = nullptr);

    RuSitesSheetModel& model() { return _model; }
    SwitchTile* wholeZones() const { return _wholeZones; }
    AppTextField* addField() const { return _field; }
    AppButton* addButton() const { return _add; }

private:
    void showState();
    void add();
    void remove(const QString& domain);
    void setWholeZones(bool on);

    const ScreenContext& _context;
    RuSitesSheetModel _model;
    SwitchTile* _wholeZones;
    AppTextField* _field;
    AppButton* _add;
    AppSearchField* _search;
    QWidget* _list;
    QVBoxLayout* _rows;
    QStringList _shownRows;
    QString _shownEmpty;
    bool _shownOnce = false;
};

} // namespace orbvane
