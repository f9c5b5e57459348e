#pragma once

#include "features/filebrowser/folder_picker_model.h"

#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QStackedWidget;

namespace orbvane {

class AppBar;
class AppButton;
class AppIconButton;
class AppListView;
struct ScreenContext;
template <typename Row>
class RowListModel;

// The folder picker page: a folder at or below a root chosen by walking
// the tree, with new folders made on the way. Pushed on the page stack, it
// pops with the chosen folder's path (a QVariant string) or with none (the
// close button at the root, the system's back). Binds a FolderPickerModel.
class SharePickFolderScreen : public QWidget {
    Q_OBJECT
public:
    SharePickFolderScreen(const ScreenContext& context, FolderPickerModel::Settings settings,
                          QWidget* parent = nullptr);

    // Pushes the page over CONTEXT (never null; it outlives the page) and
    // answers the chosen folder, or none.
    static QCoro::Task<std::optional<QString>> pick(const ScreenContext* context, FolderPickerModel::Settings settings);

    FolderPickerModel& model() { return _model; }
    AppBar* bar() const { return _bar; }
    AppButton* confirmButton() const { return _bottom; }
    AppIconButton* checkButton() const { return _check; }
    AppListView* list() const { return _list; }

    // The leading button: close at the root, one folder up below it.
    void leading();
    void confirm();

private:
    void showState();
    QCoro::Task<std::optional<QString>> askName();

    const ScreenContext& _context;
    FolderPickerModel _model;
    AppBar* _bar;
    AppIconButton* _check;
    AppIconButton* _newFolder;
    QStackedWidget* _body;
    QLabel* _empty;
    AppListView* _list;
    RowListModel<FolderPickerRow>* _rows;
    AppButton* _bottom;
};

} // namespace orbvane
