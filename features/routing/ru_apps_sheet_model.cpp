/*
 * Merges the stored Russian app list, the route target, the installed applications and the ones
 * picked by hand into one view. Whatever changes, a source or one of the model's own fields, ends
 * in rebuild, which computes the view from scratch and publishes it. toggle only writes to the
 * stored list and leaves the redraw to that list's notifier. Picking and recomputing can take
 * long, so they run in static coroutines that hold the model by QPointer and check it after
 * waiting.
 */
#include "features/routing/ru_apps_sheet_model.h"

#include "core/app/core_graph.h"
#include "core/routing/ru_apps_bypass_notifier.h"
#include "core/routing/ru_route_target_notifier.h"
#include "core/vpn/server_ids.h"
#include "core/vpn/vpn_platform_channel.h"
#include "features/container/app_container.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace orbvane {
namespace {

// SEARCH must already be lower-cased, as setSearch does; only the application's side is converted
// here. An empty search matches every application.
bool matches(const InstalledApp& app, const QString& search)
{
    return search.isEmpty() || app.appName.toLower().contains(search) || app.packageName.toLower().contains(search);
}

} // namespace

RuAppsSheetModel::RuAppsSheetModel(AppContainer& container, RuAppsInstalledList& installed, AppLocalizations texts,
                                   QObject* parent)
    : ValueNotifier<RuAppsSheetView>({}, parent), _container(container), _installed(installed), _texts(std::move(texts))
{
    connect(&container.graph().ruAppsBypass(), &NotifierBase::changed, this, &RuAppsSheetModel::rebuild);
    connect(&container.graph().ruRouteTarget(), &NotifierBase::changed, this, &RuAppsSheetModel::rebuild);
    connect(&installed, &NotifierBase::changed, this, &RuAppsSheetModel::rebuild);
    // Fills the state before the constructor returns, so a view can draw it without waiting for a
    // source to change.
    rebuild();
}

void RuAppsSheetModel::rebuild()
{
    RuAppsSheetView view;
    QString target = QLatin1String(kDirectServerId);
    QStringList checked;
    // The order matters when a read throws: if the target fails, it stays direct and nothing is
    // checked; if only the list fails, the target already read is kept.
    try {
        target = _container.graph().ruRouteTarget().state();
        checked = _container.graph().ruAppsBypass().state();
    } catch (const std::exception&) {
        // An unreadable stored list shows nothing checked until it is stored again.
    }
    view.explanation =
        target == QLatin1String(kDirectServerId) ? _texts.routingRuAppsDirect() : _texts.routingRuAppsFollowsServer();
    view.busy = _busy;
    const AsyncValue<QList<InstalledApp>>& installed = _installed.state();
    // An error wins over a value that may still be there. The spinner below appears only while
    // there is no value at all, so a reload that still has one goes on showing the list.
    if (installed.hasError()) {
        view.list = RuAppsSheetView::List::failed;
        view.errorText = _texts.routingFailedGetList();
    } else if (installed.isLoading() && !installed.value()) {
        view.list = RuAppsSheetView::List::loading;
    } else {
        view.list = RuAppsSheetView::List::ready;
        // Picked applications lead, and an installed one with the same package name is skipped so
        // that it is not listed twice. With C and A picked and A and B installed, the order is C,
        // A, B.
        QList<InstalledApp> apps = _picked;
        QSet<QString> pickedNames;
        for (const InstalledApp& app : _picked)
            pickedNames.insert(app.packageName);
        for (const InstalledApp& app : installed.value().value_or(QList<InstalledApp>())) {
            if (!pickedNames.contains(app.packageName))
                apps.append(app);
        }
        for (const InstalledApp& app : apps) {
            if (matches(app, _search))
                view.rows.append({app, checked.contains(app.packageName)});
        }
        // Covers both a search without a match and a list with no applications.
        if (view.rows.isEmpty())
            view.emptyText = _texts.routingNothingFound();
    }
    publish(std::move(view));
}

void RuAppsSheetModel::setSearch(const QString& text)
{
    // Lower-cased once here rather than for each application. Spaces are kept and count as part of
    // the search.
    _search = text.toLower();
    rebuild();
}

// APP is taken by value so that it lives in the coroutine's frame while the change is being
// stored. Nothing is rebuilt here: the mark changes when the list's notifier publishes.
QCoro::Task<void> RuAppsSheetModel::toggle(InstalledApp app, bool wasChecked)
{
    RuAppsBypassNotifier& list = _container.graph().ruAppsBypass();
    if (wasChecked) {
        auto removing = list.removeApp(app.packageName);
        co_await std::move(removing);
    } else {
        auto adding = list.addApp(app.packageName, app.uid);
        co_await std::move(adding);
    }
}

QCoro::Task<void> RuAppsSheetModel::pickFromDisk()
{
    return pickInto(QPointer<RuAppsSheetModel>(this), _container);
}

QCoro::Task<void> RuAppsSheetModel::pickInto(QPointer<RuAppsSheetModel> self, AppContainer& container)
{
    auto picking = container.graph().vpnChannel().pickAppFromDisk();
    const std::optional<InstalledApp> app = co_await std::move(picking);
    // Stops when nothing was picked, and also when the sheet closed during the choice; such a late
    // pick is not added to the stored list.
    if (!self || !app)
        co_return;
    const bool known = std::any_of(self->_picked.begin(), self->_picked.end(),
                                   [&app](const InstalledApp& seen) { return seen.packageName == app->packageName; });
    if (!known) {
        self->_picked.prepend(*app);
        self->rebuild();
    }
    // Runs for an application that is already listed too, since its mark may have been removed.
    // The model is not used from here on, so closing the sheet no longer matters.
    auto adding = container.graph().ruAppsBypass().addApp(app->packageName, app->uid);
    co_await std::move(adding);
}

QCoro::Task<std::optional<RuAppsRecomputeOutcome>> RuAppsSheetModel::recompute()
{
    return recomputeFor(QPointer<RuAppsSheetModel>(this), _container, _texts);
}

QCoro::Task<std::optional<RuAppsRecomputeOutcome>>
RuAppsSheetModel::recomputeFor(QPointer<RuAppsSheetModel> self, AppContainer& container, AppLocalizations texts)
{
    // Runs before the first suspension, while the calling model still exists, so self needs no
    // check yet. Publishing now makes the button busy from the start.
    self->_busy = true;
    self->rebuild();
    int found = -1;
    try {
        auto computing = container.graph().ruAppsBypass().recompute();
        found = co_await std::move(computing);
    } catch (...) {
        // The button must not stay busy; the failure goes on to the view.
        if (self) {
            self->_busy = false;
            self->rebuild();
        }
        throw;
    }
    // No outcome tells the caller that there is no sheet left to show it on.
    if (!self)
        co_return std::nullopt;
    self->_busy = false;
    self->rebuild();
    // Zero is a valid result: 0 gives the found text with 0, while -1 gives the failure text.
    co_return RuAppsRecomputeOutcome{found, found < 0 ? texts.routingFailedAnalyzeApps()
                                                      : texts.routingFoundRussianApps(found)};
}

} // namespace orbvane
