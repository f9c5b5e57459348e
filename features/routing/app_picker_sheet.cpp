/*
 * Builds the picker's widgets once and then keeps them up to date from the model. Buttons, the
 * search field and row clicks call the model, its changed signal calls showState(), and that fills
 * the header, chooses the body page and passes the rows to showRows(). Tiles are reused while the
 * packages stay the same and rebuilt when they differ, with _tiles and _rows matching index for
 * index. Done only emits the selection; the sheet does not close itself.
 */
#include "features/routing/app_picker_sheet.h"

#include "core/diagnostics/error_reporter.h"
#include "features/routing/app_icon_binding.h"
#include "features/routing/app_list_state_view.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_search_field.h"
#include "features/widgets/arrow_focus_nav.h"
#include "features/widgets/kit_texts.h"
#include "features/widgets/list_tile.h"
#include "theme/theme_scope.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kPickerPadding = 16;

} // namespace

AppPickerSheet::AppPickerSheet(VpnPlatformChannel& channel, const QStringList& packages, const AppLocalizations& texts,
                               QWidget* parent)
    : QWidget(parent), _channel(channel), _model(channel, packages, texts)
{
    setObjectName(QStringLiteral("appPickerSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPickerPadding, 0, kPickerPadding, kPickerPadding);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    _selected = new QLabel(this);
    _selected->setObjectName(QStringLiteral("appPickerSelected"));
    _selected->setTextFormat(Qt::PlainText);
    _selected->setFont(ThemeScope::of(this).font(TextRole::TitleMedium));
    // The stretch of 1 gives the label the spare width and so pushes both buttons to the end of
    // the header.
    header->addWidget(_selected, 1);
    _deselectAll = new AppButton(AppButton::Kind::Text, texts.miscDeselectAll(), this);
    _deselectAll->setObjectName(QStringLiteral("appPickerDeselectAll"));
    _deselectAll->setAccessibleName(texts.miscDeselectAll());
    connect(_deselectAll, &AppButton::clicked, this, [this] { _model.deselectAll(); });
    header->addWidget(_deselectAll);
    _done = new AppButton(AppButton::Kind::Text, texts.familyDone(), this);
    _done->setObjectName(QStringLiteral("appPickerDone"));
    _done->setAccessibleName(texts.familyDone());
    // The selection is read at the moment of the click, so it holds every tick made until then.
    connect(_done, &AppButton::clicked, this, [this] { emit done(_model.selection()); });
    header->addWidget(_done);
    column->addLayout(header);

    _search = new AppSearchField(texts.miscSearch(), KitTexts::of(texts.localeName()).clear, this);
    _search->setObjectName(QStringLiteral("appPickerSearch"));
    installArrowFocusNav(*_search->lineEdit());
    connect(_search, &AppSearchField::textChanged, this, [this](const QString& text) { _model.setSearch(text); });
    column->addWidget(_search);

    auto* fromDisk = new AppButton(AppButton::Kind::Outlined, AppIcons::icon(AppIcons::Name::Folder),
                                   texts.miscAddFromComputer(), this);
    fromDisk->setObjectName(QStringLiteral("appPickerFromDisk"));
    fromDisk->setAccessibleName(texts.miscAddFromComputer());
    fromDisk->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The click handler cannot wait for the panel, so the task runs detached. The new row and its
    // tick arrive through the model's changed signal.
    connect(fromDisk, &AppButton::clicked, this, [this] { ErrorReporter::runDetached(_model.pickFromDisk()); });
    column->addWidget(fromDisk);

    _body = new QStackedWidget(this);
    _state = new AppListStateView(_body);
    _state->setObjectName(QStringLiteral("appPickerState"));
    // Added first, so the state view is page 0 and the scroll area page 1, the index showState()
    // uses for the list. Keep this order or change that index with it.
    _body->addWidget(_state);
    auto* scroll = new QScrollArea(_body);
    scroll->setObjectName(QStringLiteral("appPickerList"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the scroll area resize the list to its viewport, so the rows fill the width.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    _list = new QWidget;
    _list->setAutoFillBackground(false);
    _rowLayout = new QVBoxLayout(_list);
    _rowLayout->setContentsMargins(0, 0, 0, 0);
    _rowLayout->setSpacing(0);
    // This stretch must stay the last item: it takes the leftover height so that a few rows sit at
    // the top, and showRows() inserts in front of it.
    _rowLayout->addStretch(1);
    scroll->setWidget(_list);
    _body->addWidget(scroll);
    column->addWidget(_body, 1);

    // The order matters. The model built its first view before this connection existed, so
    // showState() is called once by hand; load() comes last, so the changes it causes reach
    // widgets that are already connected.
    connect(&_model, &NotifierBase::changed, this, &AppPickerSheet::showState);
    showState();
    ErrorReporter::runDetached(_model.load());
}

void AppPickerSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A sheet that is hidden and shown again gets another show event. The flag makes the focus
    // move happen once, so a later show leaves the focus where it is.
    if (_focusPlaced)
        return;
    // The call is queued so that it runs after the current show handling has ended. The button is
    // its context object, so the call is dropped if the button is destroyed first.
    _focusPlaced = true;
    // Done takes the keyboard when the sheet opens.
    QMetaObject::invokeMethod(
        _done, [done = _done] { done->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
}

void AppPickerSheet::showState()
{
    const AppPickerView& view = _model.state();
    _selected->setText(view.selected);
    _deselectAll->setVisible(view.deselectAll);
    switch (view.body) {
    case AppPickerView::Body::loading:
        _state->showLoading(view.text);
        _body->setCurrentWidget(_state);
        break;
    case AppPickerView::Body::error:
    case AppPickerView::Body::empty:
        _state->showMessage(view.text);
        _body->setCurrentWidget(_state);
        break;
    case AppPickerView::Body::list:
        _body->setCurrentIndex(1);
        break;
    }
    // Runs for each kind of body: the loading, error and empty views carry no rows, so the old
    // tiles are removed behind the state page.
    showRows(view.rows);
}

void AppPickerSheet::showRows(const QList<AppPickerRow>& rows)
{
    // Names are compared in order, so a reordering counts as a change. Ticking b in [a, b] leaves
    // the names equal, and only the ticks are redrawn on the existing tiles with their loaded
    // icons. A search that leaves [b] differs in size and rebuilds the list.
    bool samePackages = rows.size() == _rows.size();
    for (qsizetype i = 0; samePackages && i < rows.size(); ++i)
        samePackages = rows[i].packageName == _rows[i].packageName;
    if (samePackages) {
        for (qsizetype i = 0; i < rows.size(); ++i)
            showTick(*_tiles[i], rows[i].checked);
        _rows = rows;
        return;
    }
    // A row's own tap may have started this change: rows go once the event
    // that made it has ended.
    for (ListTile* tile : std::as_const(_tiles)) {
        // Hidden at once, because the deletion waits for the event loop and the old tiles would
        // otherwise still take up room beside the new ones.
        tile->hide();
        tile->deleteLater();
    }
    _tiles.clear();
    _rows = rows;
    for (const AppPickerRow& row : rows) {
        ListTile* tile = makeRow(row);
        // Inserts just before the trailing stretch: with the stretch alone the index is 0, after
        // one tile it is 1. Hidden tiles awaiting deletion may still be counted, which does not
        // disturb the order of the new ones.
        _rowLayout->insertWidget(_rowLayout->count() - 1, tile);
        _tiles.append(tile);
    }
}

ListTile* AppPickerSheet::makeRow(const AppPickerRow& row)
{
    auto* tile = new ListTile(row.appName, row.packageName, _list);
    tile->setObjectName(QStringLiteral("appPickerRow:%1").arg(row.packageName));
    // No pointer is kept: the binding makes itself a child of the tile and is deleted with it.
    new AppIconBinding(_channel, *tile, row.packageName);
    showTick(*tile, row.checked);
    // The name is copied into the handler, and the tick is looked up in the model at each click. A
    // tile outlives many ticks, so the row's checked value from its creation would go stale.
    const QString packageName = row.packageName;
    connect(tile, &ListTile::clicked, this,
            [this, packageName] { _model.setChecked(packageName, !_model.selection().contains(packageName)); });
    return tile;
}

void AppPickerSheet::showTick(ListTile& tile, bool checked)
{
    tile.setSelected(checked);
    tile.setTrailingIcon(AppIcons::icon(checked ? AppIcons::Name::CheckBox : AppIcons::Name::CheckBoxBlank));
}

} // namespace orbvane
