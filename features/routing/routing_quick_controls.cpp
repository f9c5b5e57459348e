/*
 * Builds the routing block's column of widgets and ties it to the RoutingQuickControlsModel it
 * owns. Data flows one way: the model publishes and showState() copies the new pickers and
 * summaries into the widgets. Control flows back: a picked server or a closed list sheet starts a
 * model task, whose answer, if there is one, becomes a snack bar. These tasks run detached and can
 * end after the widget is gone, so they test a QPointer again after waiting.
 */
#include "features/routing/routing_quick_controls.h"

#include "core/app/account_records.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "features/container/app_container.h"
#include "features/routing/plane_section.h"
#include "features/routing/routing_drop_button.h"
#include "features/routing/ru_apps_sheet.h"
#include "features/routing/ru_sites_sheet.h"
#include "features/routing/server_picker.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_button.h"
#include "features/widgets/bottom_sheet.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/switch_tile.h"
#include "l10n/app_localizations.h"

#include <QPointer>
#include <QVBoxLayout>

namespace orbvane {
namespace {

using Picker = RoutingQuickControlsModel::Picker;

constexpr int kSectionGap = 14;
constexpr double kListSheetHeight = 0.75;

} // namespace

RoutingQuickControlsModelDeps routingQuickControlsModelDeps(AppContainer& container)
{
    // The struct holds references, so the result is valid only while CONTAINER lives. Designated
    // initializers must keep the order in which the struct declares its members.
    return {.serverList = container.core().serverList(),
            .defaultServerId = container.graph().defaultServerId(),
            .ruRouteTarget = container.graph().ruRouteTarget(),
            .ruServerIds = container.graph().ruServerIds(),
            .nonForeignServerIds = container.graph().nonForeignServerIds(),
            .serverGroups = container.graph().serverGroups(),
            .serverLiveness = container.core().serverLiveness(),
            .whitelistServerIds = container.graph().whitelistServerIds(),
            .ruAppsBypass = container.graph().ruAppsBypass(),
            .ruDomains = container.graph().ruDomains(),
            .activeAccount = container.accounts().activeAccount(),
            .vpnChannel = container.graph().vpnChannel(),
            .vpn = container.graph().vpnController(),
            .errorReporter = container.errorReporter()};
}

// CONTEXT is kept by reference and has to outlive the widget. The model is a member, so its first
// state is ready before the body builds the pickers from it.
RoutingQuickControls::RoutingQuickControls(const ScreenContext& context, QWidget* parent)
    : QWidget(parent), _context(context), _model(routingQuickControlsModelDeps(context.container), context.texts)
{
    const AppLocalizations& texts = context.texts;
    setObjectName(QStringLiteral("routingQuickControls"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSectionGap);
    // Makes the column's minimum size the widget's own, so a surrounding layout cannot squeeze the
    // sections into each other.
    column->setSizeConstraint(QLayout::SetMinimumSize);

    _main = new ServerPicker(_model.picker(Picker::main), texts.routingAllSites());
    _main->setObjectName(QStringLiteral("mainServerPicker"));
    column->addWidget(new PlaneSection(texts.routingAllSites(), _main, false, this));
    _ru = new ServerPicker(_model.picker(Picker::ru), texts.routingRuException());
    _ru->setObjectName(QStringLiteral("ruServerPicker"));
    column->addWidget(new PlaneSection(texts.routingRuException(), _ru, true, this));
    _apps = new RoutingDropButton(AppIcons::Name::TravelExplore, true);
    _apps->setObjectName(QStringLiteral("ruAppsButton"));
    column->addWidget(new PlaneSection(texts.routingRussianApps(), _apps, true, this));
    _sites = new RoutingDropButton(AppIcons::Name::Globe, true);
    _sites->setObjectName(QStringLiteral("ruSitesButton"));
    column->addWidget(new PlaneSection(texts.routingRussianSites(), _sites, true, this));
    // The excluded-apps section has nothing to show on this platform.
    auto* excluded = new QWidget(this);
    excluded->setObjectName(QStringLiteral("excludedAppsSection"));
    // Even at zero size a visible widget counts as a layout item, so the column still puts its gap
    // of 14 before it.
    excluded->setFixedSize(0, 0);
    column->addWidget(excluded);

    connect(_main, &ServerPicker::picked, this, [this](const QString& id) { pick(Picker::main, id); });
    connect(_ru, &ServerPicker::picked, this, [this](const QString& id) { pick(Picker::ru, id); });
    connect(_apps, &QAbstractButton::clicked, this, &RoutingQuickControls::openRuApps);
    connect(_sites, &QAbstractButton::clicked, this, &RoutingQuickControls::openRuSites);
    connect(&_model, &NotifierBase::changed, this, &RoutingQuickControls::showState);
    // The model published its first state in its own constructor, before the connection above
    // existed, so the first fill is done by hand.
    showState();
}

ServerPicker* RoutingQuickControls::picker(Picker which) const
{
    return which == Picker::main ? _main : _ru;
}

void RoutingQuickControls::showState()
{
    const AppLocalizations& texts = _context.texts;
    _main->setModel(_model.picker(Picker::main));
    _ru->setModel(_model.picker(Picker::ru));
    _apps->setLabel(_model.state().appsSummary, texts.routingRussianApps());
    _sites->setLabel(_model.state().sitesSummary, texts.routingRussianSites());
}

void RoutingQuickControls::openPicker(Picker which)
{
    picker(which)->click();
}

void RoutingQuickControls::pick(Picker which, const QString& id)
{
    // The lambda captures nothing and takes all it needs as parameters: those are copied into the
    // coroutine's frame, while captures would die with the closure at the first suspension.
    ErrorReporter::runDetached(
        [](QPointer<RoutingQuickControls> self, SnackBarHost& snacks, Picker which, QString id) -> QCoro::Task<void> {
            // QCoro tasks start running when called, so this line is reached before pick() returns
            // and the widget still exists here.
            auto picking = self->_model.pick(which, id);
            const std::optional<QString> snack = co_await std::move(picking);
            if (self && snack)
                snacks.showMessage(*snack);
        }(this, _context.snackBars, which, id));
}

void RoutingQuickControls::openRuApps()
{
    // The sheet works on the model's own installed list, so a change it makes there also reaches
    // the section's summary through the model's rebuild.
    auto* sheet = new RuAppsSheet(_context, _model.installedApps());
    openListSheet(sheet, sheet->computeButton());
}

void RoutingQuickControls::openRuSites()
{
    auto* sheet = new RuSitesSheet(_context);
    openListSheet(sheet, sheet->wholeZones());
}

void RoutingQuickControls::openListSheet(QWidget* content, QWidget* focus)
{
    auto* sheet = new BottomSheet(this, content);
    sheet->setHeightFraction(kListSheetHeight);
    // Focus given to the sheet passes on to this child of the content.
    sheet->setFocusProxy(focus);
    ErrorReporter::runDetached([](QPointer<RoutingQuickControls> self, QPointer<ModalOverlay> sheet,
                                  SnackBarHost& snacks) -> QCoro::Task<void> {
        auto showing = ModalOverlay::openUntilClosed(sheet);
        co_await std::move(showing);
        // The page may have been destroyed while the sheet was open; its model went with it, so
        // nothing is left to re-apply through.
        if (!self)
            co_return;
        auto reapplying = self->_model.sheetClosed();
        const std::optional<QString> snack = co_await std::move(reapplying);
        if (self && snack)
            snacks.showMessage(*snack);
    }(this, sheet, _context.snackBars));
}

} // namespace orbvane
