/*
 * Builds the relay picker's tiles and keeps them in step with the model's view. A tap starts a
 * model coroutine that runs detached, and its effects come back through the change signal to
 * showState(). When the view turns closed, done() ends the surrounding overlay, and
 * openServerPicker(), which waits for that, completes. The host rows are created from the view, so
 * their number can change while the sheet is open.
 */
#include "features/fileserver/relay_picker_sheet.h"

#include "core/app/account_records.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "features/container/app_container.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_divider.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/bottom_sheet.h"
#include "features/widgets/heading_label.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/tone_label.h"
#include "theme/theme_scope.h"

#include <QPointer>
#include <QVBoxLayout>

namespace orbvane {

RelayPickerSheet::RelayPickerSheet(const ScreenContext& context, QWidget* parent)
    : QWidget(parent), _context(context), _model(relayPickerModelDeps(context.container), context.texts),
      _auto(new ListTile(context.texts.fsServerAuto(), context.texts.fsServerAutoDesc(), this)), _list(new QVBoxLayout)
{
    setObjectName(QStringLiteral("relayPicker"));
    const AppLocalizations& texts = context.texts;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 16);
    column->setSpacing(0);
    auto* title = new HeadingLabel(texts.fsServerPickTitle(), this);
    title->setFont(ThemeScope::of(this).font(TextRole::TitleMedium));
    title->setContentsMargins(16, 0, 16, 8);
    column->addWidget(title);
    _auto->setObjectName(QStringLiteral("relayAuto"));
    _auto->setTappable(true);
    connect(_auto, &ListTile::clicked, this, [this] { ErrorReporter::runDetached(_model.detect()); });
    column->addWidget(_auto);
    column->addWidget(new AppDivider(Qt::Horizontal, this));
    auto* hint = new ToneLabel(texts.fsServerManualHint(), TextRole::LabelMedium, ToneLabel::Tone::Hint, this);
    hint->setContentsMargins(16, 8, 16, 4);
    column->addWidget(hint);
    _list->setSpacing(0);
    column->addLayout(_list);
    connect(&_model, &RelayPickerModel::snack, this, [this](const QString& text) {
        _context.snackBars.hideMessage();
        _context.snackBars.showMessage(text);
    });
    connect(&_model, &NotifierBase::changed, this, &RelayPickerSheet::showState);
    // The stored relays are shown first, so the sheet need not wait for the network; the refresh
    // below may then change the rows.
    showState();
    ErrorReporter::runDetached(_model.refreshRelays());
}

void RelayPickerSheet::showState()
{
    const RelayPickerView& view = _model.state();
    const AppLocalizations& texts = _context.texts;
    // While measuring, this tile serves as the progress display and is disabled. The host rows
    // stay enabled, but the model ignores their taps.
    _auto->setTitle(view.detecting ? texts.fsServerDetecting() : texts.fsServerAuto());
    _auto->setSubtitle(view.detecting ? QString() : texts.fsServerAutoDesc());
    _auto->setLeadingIcon(AppIcons::icon(view.detecting ? AppIcons::Name::Sync : AppIcons::Name::Speed));
    _auto->setEnabled(!view.detecting);
    // Rows are rebuilt only for a different host list; other changes just update their icons and
    // selection. Deleting a tile also takes it out of the layout, so only _rows has to be cleared.
    if (view.hosts != _shownHosts) {
        qDeleteAll(_rows);
        _rows.clear();
        for (const QString& host : view.hosts) {
            auto* row = new ListTile(host, QString(), this);
            row->setTappable(true);
            // The host is captured by value because the view's list is replaced when the model
            // publishes again.
            connect(row, &ListTile::clicked, this, [this, host] { ErrorReporter::runDetached(_model.choose(host)); });
            _list->addWidget(row);
            _rows.append(row);
        }
        _shownHosts = view.hosts;
    }
    // After the step above, _rows and view.hosts have the same length and order, so one index
    // serves both. With hosts a and b and b checked, row 1 gets the filled radio icon.
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        const bool checked = view.hosts.value(i) == view.checked;
        _rows[i]->setLeadingIcon(
            AppIcons::icon(checked ? AppIcons::Name::RadioChecked : AppIcons::Name::RadioUnchecked));
        _rows[i]->setLeadingAccent(checked);
        _rows[i]->setSelected(checked);
    }
    // Comes last, because the receiver closes the sheet. It is emitted on each run while the view
    // is closed, so a receiver must accept repeats.
    if (view.closed)
        emit done();
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): the screen context outlives its screens
QCoro::Task<void> openServerPicker(const ScreenContext& context, QWidget* anchor)
{
    auto* content = new RelayPickerSheet(context);
    QPointer<ModalOverlay> sheet(new BottomSheet(anchor, content));
    // The overlay is the connection's context, so the connection ends with it. The lambda holds a
    // guarded pointer, which does not keep the overlay alive.
    QObject::connect(content, &RelayPickerSheet::done, sheet.data(), [sheet] {
        if (sheet)
            sheet->finish();
    });
    // Suspends until the sheet has closed, so the caller's context must stay valid that long.
    auto showing = ModalOverlay::openUntilClosed(sheet);
    co_await std::move(showing);
}

RelayPickerModelDeps relayPickerModelDeps(AppContainer& container)
{
    // All three are references into the container's objects, which must therefore outlive the
    // model that holds them.
    return {.core = container.core(),
            .activeSlotId = container.accounts().activeSlotId(),
            .billing = container.core().billing()};
}

} // namespace orbvane
