/*
 * Draws the view that the model publishes and turns clicks into model calls. The constructor
 * builds the widgets, connects them and draws once; afterwards showState runs on each publish,
 * refreshes the fixed controls and rebuilds the rows only when the list part differs. User actions
 * run as detached coroutines that may end after the sheet is gone, so those that touch it again
 * hold it by QPointer and check it after waiting. Stored changes are not drawn by the handlers
 * themselves but come back through the model.
 */
#include "features/routing/ru_apps_sheet.h"

#include "core/app/core_graph.h"
#include "core/diagnostics/error_reporter.h"
#include "features/container/app_container.h"
#include "features/routing/arrow_focus_filter.h"
#include "features/routing/ru_sheet_parts.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_search_field.h"
#include "features/widgets/circular_progress.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/switch_tile.h"
#include "l10n/app_localizations.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kAppsMargin = 16;
constexpr int kAppsGap = 12;

} // namespace

RuAppsSheetModelDeps ruAppsSheetModelDeps(AppContainer& container)
{
    return {.ruAppsBypass = container.graph().ruAppsBypass(),
            .ruRouteTarget = container.graph().ruRouteTarget(),
            .vpnChannel = container.graph().vpnChannel()};
}

// CONTEXT is kept by reference here and INSTALLED by the model, so both must outlive the sheet.
RuAppsSheet::RuAppsSheet(const ScreenContext& context, RuAppsInstalledList& installed, QWidget* parent)
    : QWidget(parent), _context(context), _model(ruAppsSheetModelDeps(context.container), installed, context.texts)
{
    const AppLocalizations& texts = context.texts;
    setObjectName(QStringLiteral("ruAppsSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kAppsMargin, kAppsMargin / 2, kAppsMargin, kAppsMargin);
    column->setSpacing(kAppsGap);
    column->addWidget(ruSheetTitle(texts.routingRussianApps(), this));
    // Starts empty because its words depend on the route target; showState fills it in.
    _explanation = ruSheetNote(QString(), this);
    column->addWidget(_explanation);
    _compute = new AppButton(AppButton::Kind::Tonal, AppIcons::icon(AppIcons::Name::AutoFix),
                             texts.routingComputeAuto(), this);
    _compute->setObjectName(QStringLiteral("ruAppsCompute"));
    column->addWidget(_compute);
    _search = new AppSearchField(texts.routingSearchApp(), texts.routingSearchHint(), this);
    ArrowFocusFilter::install(*_search->lineEdit());
    column->addWidget(_search);
    _addFromDisk = new AppButton(AppButton::Kind::Outlined, AppIcons::icon(AppIcons::Name::Folder),
                                 texts.routingAddFromComputer(), this);
    column->addWidget(_addFromDisk);
    _list = new QWidget(this);
    _rows = new QVBoxLayout(_list);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    column->addWidget(_list);
    column->addStretch(1);

    connect(_compute, &AppButton::clicked, this, &RuAppsSheet::recompute);
    connect(_addFromDisk, &AppButton::clicked, this, &RuAppsSheet::pickFromDisk);
    connect(_search, &AppSearchField::textChanged, this, [this](const QString& text) { _model.setSearch(text); });
    connect(&_model, &NotifierBase::changed, this, &RuAppsSheet::showState);
    // The model built its first view in its own constructor, before the connection above existed,
    // so that view has to be drawn by hand.
    showState();
}

void RuAppsSheet::showState()
{
    const RuAppsSheetView& view = _model.state();
    const AppLocalizations& texts = _context.texts;
    _explanation->setText(view.explanation);
    _compute->setBusy(view.busy);
    // A disabled button keeps a second computation from being started by a click while one runs.
    _compute->setEnabled(!view.busy);
    _compute->setText(view.busy ? texts.routingComputing() : texts.routingComputeAuto());
    _compute->setAccessibleName(_compute->text());
    // Rebuilding destroys the tiles and with them the keyboard focus, so a publish that only flips
    // busy or the explanation stops here. _shownOnce is needed for the first call: a view that is
    // still loading equals the default _shown, and without the flag the spinner would not be
    // added.
    if (_shownOnce && view.list == _shown.list && view.rows == _shown.rows && view.emptyText == _shown.emptyText &&
        view.errorText == _shown.errorText) {
        _shown = view;
        return;
    }
    _shown = view;
    _shownOnce = true;
    clearRuSheetRows(_rows);
    if (view.list == RuAppsSheetView::List::loading) {
        _rows->addWidget(new CircularProgress(32, 3, _list), 0, Qt::AlignHCenter);
        return;
    }
    // The model fills at most one of the two texts: the error with a failed list, the other with a
    // ready list that has no rows.
    const QString message = !view.errorText.isEmpty() ? view.errorText : view.emptyText;
    if (!message.isEmpty()) {
        _rows->addWidget(ruSheetMessage(message, _list));
        return;
    }
    for (const RuAppRow& row : view.rows) {
        auto* tile = new SwitchTile(row.app.appName, row.app.packageName, _list);
        tile->setChecked(row.checked);
        // The row is captured by value because the view it comes from is replaced by later
        // publishes. The signal's new value is ignored: the model wants the value before the
        // click, which is row.checked.
        connect(tile, &SwitchTile::toggled, this, [this, row](bool) { toggle(row); });
        _rows->addWidget(tile);
    }
}

void RuAppsSheet::toggle(const RuAppRow& row)
{
    // A failed change leaves the list as it was; the row shows it again.
    ErrorReporter::runDetached([](QPointer<RuAppsSheet> self, QCoro::Task<void> toggling) -> QCoro::Task<void> {
        co_await std::move(toggling);
        if (self)
            self->showState();
    }(this, recordingFailure(_model.toggle(row.app, row.checked), _context.container.errorReporter(),
                             QStringLiteral("RuAppsSheet.toggle"))));
}

void RuAppsSheet::pickFromDisk()
{
    ErrorReporter::runDetached(recordingFailure(_model.pickFromDisk(), _context.container.errorReporter(),
                                                QStringLiteral("RuAppsSheet.pickFromDisk")));
}

// Failure arrives in two ways. A count below 0 comes back as a normal outcome whose text already
// says that the analysis failed; an exception is recorded in the error log and then shows that
// same text.
void RuAppsSheet::recompute()
{
    // The lambda captures nothing on purpose: its arguments live in the coroutine's frame, while
    // captures would vanish with the temporary lambda at the first suspension. The host and the
    // reporter are passed as references, so they must outlive the work.
    ErrorReporter::runDetached([](QPointer<RuAppsSheet> self, SnackBarHost& snacks, ErrorReporter& reporter,
                                  QString failed) -> QCoro::Task<void> {
        try {
            // A QCoro task starts running at once, so the sheet still exists here; only after the
            // co_await does self need a check.
            auto computing = self->_model.recompute();
            const std::optional<RuAppsRecomputeOutcome> outcome = co_await std::move(computing);
            if (self && outcome)
                snacks.showMessage(outcome->snack);
        } catch (const std::exception& error) {
            // Recorded even when the sheet has closed; only the snack bar depends on it.
            reporter.record(QStringLiteral("Exception"), QString::fromUtf8(error.what()), std::nullopt,
                            QStringLiteral("RuAppsSheet.recompute"));
            if (self)
                snacks.showMessage(failed);
        }
    }(this, _context.snackBars, _context.container.errorReporter(), _context.texts.routingFailedAnalyzeApps()));
}

} // namespace orbvane
