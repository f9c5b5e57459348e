#include "features/webdavclient/remote_folder_picker_dialog.h"

#include "features/webdavclient/remote_folder_picker_model.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_list_view.h"
#include "features/widgets/circular_progress.h"
#include "features/widgets/dialog_card.h"
#include "features/widgets/dialog_text_result.h"
#include "features/widgets/folder_row_data.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/row_list_model.h"
#include "features/widgets/tone_label.h"

#include <QBoxLayout>
#include <QPointer>
#include <QStackedWidget>

namespace orbvane {
namespace {

constexpr int kRemotePickerHeight = 320;
constexpr int kPickerMinWidth = 280;
constexpr int kPickerMaxWidth = 560;
constexpr int kPickerMargin = 24;

} // namespace

RemoteFolderPickerDialog::RemoteFolderPickerDialog(QWidget* anchor, RemoteFolderPickerModel& model,
                                                   const QString& cancelText)
    : ModalOverlay(anchor), _model(model), _card(new DialogCard(model.state().title, this)),
      _up(new ListTile(model.state().upText)), _body(new QStackedWidget), _loading(new QWidget),
      _empty(new ToneLabel(QStringLiteral("—"), TextRole::BodyLarge, ToneLabel::Tone::Hint)),
      _list(new AppListView(model.state().title)),
      _confirm(new AppButton(AppButton::Kind::Filled, model.state().confirm))
{
    setObjectName(QStringLiteral("remoteFolderPicker"));
    auto* content = new QWidget;
    content->setFixedHeight(kRemotePickerHeight);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _up->setObjectName(QStringLiteral("pickerUp"));
    _up->setLeadingIcon(AppIcons::icon(AppIcons::Name::ArrowUpward));
    _up->setTappable(true);
    _up->setAccessibleName(model.state().upText);
    column->addWidget(_up);
    auto* loadingLayout = new QVBoxLayout(_loading);
    loadingLayout->addWidget(new CircularProgress(40, 4, _loading), 0, Qt::AlignCenter);
    _body->addWidget(_loading);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setObjectName(QStringLiteral("pickerEmpty"));
    _body->addWidget(_empty);
    _list->setObjectName(QStringLiteral("pickerFolders"));
    _rows = new RowListModel<RemoteFolderPickerRow>(
        [](const RemoteFolderPickerRow& row) { return row.href; },
        [](const RemoteFolderPickerRow& row, int role) { return folderRowData(row.name, role); }, this);
    _list->setModel(_rows);
    _body->addWidget(_list);
    column->addWidget(_body, 1);
    _card->contentLayout()->addWidget(content);

    auto* cancel = new AppButton(AppButton::Kind::Text, cancelText);
    cancel->setAccessibleName(cancelText);
    _confirm->setObjectName(QStringLiteral("fbMoveHere"));
    _confirm->setAccessibleName(model.state().confirm);
    _card->addButton(cancel);
    _card->addButton(_confirm);
    connect(cancel, &QAbstractButton::clicked, this, [this] { finish(); });
    connect(_confirm, &QAbstractButton::clicked, this, [this] { finish(_model.shown()); });
    connect(_up, &ListTile::clicked, this, [this] { _model.up(); });
    connect(_list, &AppListView::rowActivated, this, [this](int row) { _model.enter(row); });
    connect(&_model, &NotifierBase::changed, this, &RemoteFolderPickerDialog::showState);
    showState();
}

void RemoteFolderPickerDialog::showState()
{
    const RemoteFolderPickerView& view = _model.state();
    _up->setVisible(view.canGoUp);
    _empty->setText(view.emptyText);
    _rows->setRows(view.folders);
    if (view.loading)
        _body->setCurrentWidget(_loading);
    else if (view.folders.isEmpty())
        _body->setCurrentWidget(_empty);
    else
        _body->setCurrentWidget(_list);
}

bool RemoteFolderPickerDialog::pageWorkPending() const
{
    return _model.state().loading;
}

QRect RemoteFolderPickerDialog::panelRect() const
{
    return _card->geometry();
}

void RemoteFolderPickerDialog::layoutPanel()
{
    placeCentred(*_card, kPickerMargin, kPickerMinWidth, kPickerMaxWidth);
}

QCoro::Task<std::optional<QString>> RemoteFolderPickerDialog::ask(QWidget* anchor, RemoteFolderPickerModel& model,
                                                                  QString cancelText)
{
    auto answer = textResultOf(new RemoteFolderPickerDialog(anchor, model, cancelText));
    co_return co_await std::move(answer);
}

} // namespace orbvane
