/*
 * Turns the installed applications, those picked from disk, the search words and the selection
 * into one AppPickerView. A change to any of these ends in rebuild(), which computes the whole
 * view afresh from the members and publishes it, so no part of a view is patched in place. The
 * loader's changed signal leads there too, so loading, failure and arrival take the same path.
 */
#include "features/routing/app_picker_model.h"

#include "core/util/log_categories.h"
#include "core/vpn/vpn_platform_channel.h"
#include "features/routing/installed_apps_loader.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace orbvane {

AppPickerModel::AppPickerModel(VpnPlatformChannel& channel, QStringList packages, AppLocalizations texts,
                               QObject* parent)
    : ValueNotifier({}, parent), _channel(channel), _texts(std::move(texts)),
      _apps(new InstalledAppsLoader(channel, this))
{
    // An insertion-ordered set: a name stored twice is selected once.
    for (const QString& package : packages) {
        if (!_selected.contains(package))
            _selected.append(package);
    }
    // The connection reports later changes only, so the first view is built by hand right after
    // it.
    connect(_apps, &NotifierBase::changed, this, &AppPickerModel::rebuild);
    rebuild();
}

QCoro::Task<void> AppPickerModel::load()
{
    // This may be called again while a request runs: the loader numbers its requests and keeps
    // only the newest answer.
    return _apps->load(true);
}

void AppPickerModel::setSearch(const QString& text)
{
    if (text == _search)
        return;
    _search = text;
    rebuild();
}

void AppPickerModel::setChecked(const QString& packageName, bool checked)
{
    // Keeps _selected free of duplicates, since a tick that changes nothing stops here. Unticking
    // and ticking again moves a name to the end: [a, b] becomes [b] and then [b, a].
    if (checked == _selected.contains(packageName))
        return;
    if (checked)
        _selected.append(packageName);
    else
        _selected.removeAll(packageName);
    rebuild();
}

void AppPickerModel::deselectAll()
{
    _selected.clear();
    rebuild();
}

QCoro::Task<void> AppPickerModel::pickFromDisk()
{
    // The model may be gone when the panel closes, so everything after the co_await goes through
    // self. After an exception picked is still empty and the method ends like a cancelled pick.
    QPointer<AppPickerModel> self(this);
    std::optional<InstalledApp> picked;
    try {
        auto picking = _channel.pickAppFromDisk();
        picked = co_await std::move(picking);
    } catch (const std::exception& error) {
        qCWarning(lcApp, "picking an application failed: %s", error.what());
    }
    if (!self || !picked)
        co_return;
    const QString package = picked->packageName;
    const bool listed = std::any_of(self->_picked.begin(), self->_picked.end(),
                                    [&package](const InstalledApp& app) { return app.packageName == package; });
    // Picking a name already in _picked keeps its place and its first entry, yet the step below
    // still selects it if it had been unticked.
    if (!listed)
        self->_picked.prepend(*picked);
    if (!self->_selected.contains(package))
        self->_selected.append(package);
    self->rebuild();
}

void AppPickerModel::rebuild()
{
    // These fields are filled before the early returns, so they also hold while loading and after
    // a failure. The count includes selected packages that have no row: three stored names of
    // which one is installed still count as 3.
    AppPickerView view{
        .selected = _texts.miscSelectedCount(_selected.size()), .deselectAll = !_selected.isEmpty(), .search = _search};
    const InstalledAppsState& apps = _apps->state();
    if (apps.loading) {
        view.body = AppPickerView::Body::loading;
        view.text = _texts.miscAnalyzingApps();
        publish(std::move(view));
        return;
    }
    if (apps.error) {
        view.body = AppPickerView::Body::error;
        view.text = _texts.miscLoadFailed(*apps.error);
        publish(std::move(view));
        return;
    }
    // Picked applications go first and displace the runner's entries of the same name, so a
    // package in both lists appears once, with the picked entry's details.
    QList<InstalledApp> listed = _picked;
    QSet<QString> pickedNames;
    for (const InstalledApp& app : _picked)
        pickedNames.insert(app.packageName);
    for (const InstalledApp& app : apps.apps) {
        if (!pickedNames.contains(app.packageName))
            listed.append(app);
    }
    // Lowered once here, because matches() lowers only the application's own texts and expects the
    // query in lower case.
    const QString lowerSearch = _search.toLower();
    QSet<QString> shown;
    for (const InstalledApp& app : listed) {
        // The runner lists a running application once; a row per name
        // keeps the list's keys unique all the same.
        if (!InstalledAppsLoader::matches(app, lowerSearch) || shown.contains(app.packageName))
            continue;
        shown.insert(app.packageName);
        view.rows.append({app.packageName, app.appName, _selected.contains(app.packageName)});
    }
    // Covers both a list with no applications and a search that matches none.
    if (view.rows.isEmpty()) {
        view.body = AppPickerView::Body::empty;
        view.text = _texts.miscNothingFound();
    } else {
        view.body = AppPickerView::Body::list;
    }
    publish(std::move(view));
}

} // namespace orbvane
