/*
 * Draws the update row from its model's published state and turns taps into model calls. A tap on
 * the tile starts a check, the model publishes each step, and showState() redraws the tile and the
 * install button from it. Installing goes the other way round: its outcome is returned, not
 * published, and leads to the progress dialog or a snack bar message.
 */
#include "features/settings/update_tile.h"

#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/storage/routing_repository.h"
#include "features/container/app_container.h"
#include "features/screens/screen_context.h"
#include "features/update/update_progress_dialog.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/circular_progress.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/snack_bar_host.h"

#include <QPointer>
#include <QVBoxLayout>

namespace orbvane {

// Takes the presence of a trailing widget as the current state, so a repeated call with the same
// value returns early and leaves a running circle alone. A tile passed here must therefore use its
// trailing widget for nothing else.
void showBusy(ListTile* tile, bool busy)
{
    if (busy == (tile->trailing() != nullptr))
        return;
    // The tile owns its trailing widget and deletes the one it replaces.
    if (busy) {
        tile->setTrailingIcon(QIcon());
        tile->setTrailing(new CircularProgress(20, 2.5));
    } else {
        tile->setTrailing(nullptr);
        tile->setTrailingIcon(AppIcons::icon(AppIcons::Name::Refresh));
    }
}

// _updates has to be built before _model, which is given a reference to it; the declaration order
// in the class ensures that. The context is kept by reference and must outlive the tile.
UpdateTile::UpdateTile(const ScreenContext& context, QWidget* parent)
    : QWidget(parent), _context(context),
      _updates(context.container.core().http(), UpdateServiceOptions::fromEnvironment()),
      _model(context.container.graph().vpnChannel(), context.container.core().routing(), _updates, context.texts),
      _tile(new ListTile(context.texts.checkUpdates(), QString(), this)),
      _install(new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::Download), QString(), this))
{
    setObjectName(QStringLiteral("updateTile"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _tile->setObjectName(QStringLiteral("update"));
    _tile->setLeadingIcon(AppIcons::icon(AppIcons::Name::SystemUpdate));
    _tile->setTrailingIcon(AppIcons::icon(AppIcons::Name::Refresh));
    column->addWidget(_tile);
    auto* buttonRow = new QVBoxLayout;
    buttonRow->setContentsMargins(16, 0, 16, 8);
    _install->setObjectName(QStringLiteral("updateInstall"));
    buttonRow->addWidget(_install);
    column->addLayout(buttonRow);
    connect(_tile, &ListTile::clicked, this, [this] { ErrorReporter::runDetached(_model.check()); });
    connect(_install, &AppButton::clicked, this, &UpdateTile::install);
    connect(&_model, &NotifierBase::changed, this, &UpdateTile::showState);
    // Shows the initial state, since changed reports only later ones; the installed version then
    // arrives through that signal.
    showState();
    ErrorReporter::runDetached(_model.loadCurrent());
}

void UpdateTile::showState()
{
    const UpdateTileView& view = _model.state();
    _tile->setSubtitle(view.subtitle);
    _tile->setEnabled(!view.checking);
    showBusy(_tile, view.checking);
    const bool offered = !view.button.isEmpty();
    _install->setText(view.button);
    _install->setAccessibleName(view.button);
    // Must be read before setVisible() changes it. Focus moves only when the button turns from
    // hidden to shown, so a later redraw with the same offer does not pull focus back.
    const bool appearing = offered && _install->isHidden();
    _install->setVisible(offered);
    if (appearing)
        _install->setFocus();
}

void UpdateTile::install()
{
    ErrorReporter::runDetached([](QPointer<UpdateTile> self) -> QCoro::Task<void> {
        auto starting = self->_model.install();
        const UpdateTileModel::InstallOutcome outcome = co_await std::move(starting);
        if (!self)
            co_return;
        const ScreenContext& context = self->_context;
        // With nothing on offer the outcome is neither started nor has a text, and the tap ends
        // silently.
        if (outcome.started) {
            auto showing = showUpdateProgress(self, context.container.graph().vpnChannel(), context.container.timers(),
                                              context.texts);
            co_await std::move(showing);
        } else if (!outcome.snack.isEmpty()) {
            context.snackBars.showMessage(outcome.snack);
        }
    }(this));
}

} // namespace orbvane
