#pragma once

#include "features/screens/page_work.h"
#include "features/widgets/modal_overlay.h"

#include <QCoroTask>

#include <optional>

class QStackedWidget;

namespace orbvane {

class AppButton;
class AppListView;
class DialogCard;
class ListTile;
class RemoteFolderPickerModel;
class ToneLabel;
struct RemoteFolderPickerRow;
template <typename Row>
class RowListModel;

// The remote folder picker as a dialog: "…" one level up below the root,
// the shown folder's subfolders (a progress indicator until they are
// listed, "—" without any), Cancel and "Move here". Binds a
// RemoteFolderPickerModel; ends with the shown folder's URL or none.
class RemoteFolderPickerDialog : public ModalOverlay, public PageWork {
    Q_OBJECT
public:
    RemoteFolderPickerDialog(QWidget* anchor, RemoteFolderPickerModel& model, const QString& cancelText);

    ListTile* upRow() const { return _up; }
    AppListView* list() const { return _list; }
    AppButton* confirmButton() const { return _confirm; }

    // The folder chosen over the window of ANCHOR, or none.
    static QCoro::Task<std::optional<QString>> ask(QWidget* anchor, RemoteFolderPickerModel& model, QString cancelText);

    QRect panelRect() const override;
    // Until the shown folder is listed.
    bool pageWorkPending() const override;

protected:
    void layoutPanel() override;

private:
    void showState();

    RemoteFolderPickerModel& _model;
    DialogCard* _card;
    ListTile* _up;
    QStackedWidget* _body;
    QWidget* _loading;
    ToneLabel* _empty;
    AppListView* _list;
    RowListModel<RemoteFolderPickerRow>* _rows;
    AppButton* _confirm;
};

} // namespace orbvane
