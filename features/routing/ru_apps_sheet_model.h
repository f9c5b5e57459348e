#pragma once

#include "core/util/value_notifier.h"
#include "core/vpn/installed_app.h"
#include "features/routing/ru_apps_installed_list.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

namespace orbvane {

class RuAppsBypassNotifier;
class RuRouteTargetNotifier;
class VpnPlatformChannel;

// One application of the Russian apps sheet.
struct RuAppRow {
    InstalledApp app;
    // The effective Russian app list holds it.
    bool checked = false;

    friend bool operator==(const RuAppRow&, const RuAppRow&) = default;
};

// What the Russian apps sheet shows.
struct RuAppsSheetView {
    enum class List { loading, failed, ready };

    // Why the apps go where they go: by the RU route target.
    QString explanation;
    // "Compute automatically" runs.
    bool busy = false;
    List list = List::loading;
    QList<RuAppRow> rows;
    // "Nothing found" when the ready list shows no row; else empty.
    QString emptyText;
    // "Failed to get the list" when the installed list failed; else empty.
    QString errorText;

    friend bool operator==(const RuAppsSheetView&, const RuAppsSheetView&) = default;
};

// What "Compute automatically" found: the new list's size (-1 when the
// installed apps could not be read) and the snack bar's text.
struct RuAppsRecomputeOutcome {
    int found = -1;
    QString snack;

    friend bool operator==(const RuAppsRecomputeOutcome&, const RuAppsRecomputeOutcome&) = default;
};

// What the Russian apps sheet's model reads and drives: the list and the RU
// route target it shows, and the runner's channel the open panel for an
// application goes through.
struct RuAppsSheetModelDeps {
    RuAppsBypassNotifier& ruAppsBypass;
    RuRouteTargetNotifier& ruRouteTarget;
    VpnPlatformChannel& vpnChannel;
};

// The logic of the Russian apps sheet: the apps picked from disk during
// the sheet's life (newest first), then the installed ones, filtered by the
// search and checked by the effective Russian app list. Rebuilt when the
// list, the RU target or the installed list publishes. Lives on the event
// loop; work that ends after the sheet closed changes nothing shown.
class RuAppsSheetModel : public ValueNotifier<RuAppsSheetView> {
public:
    // INSTALLED is the section's own list; it must outlive the model.
    RuAppsSheetModel(RuAppsSheetModelDeps deps, RuAppsInstalledList& installed, AppLocalizations texts,
                     QObject* parent = nullptr);

    void setSearch(const QString& text);
    // The box of APP changed; WAS_CHECKED is its value before.
    QCoro::Task<void> toggle(InstalledApp app, bool wasChecked);
    // The platform's open panel for one application; a picked one is listed
    // once at the front and added to the list every time.
    QCoro::Task<void> pickFromDisk();
    // Detects the Russian apps again; none when the sheet closed meanwhile.
    QCoro::Task<std::optional<RuAppsRecomputeOutcome>> recompute();

private:
    void rebuild();
    static QCoro::Task<void> pickInto(QPointer<RuAppsSheetModel> self, RuAppsSheetModelDeps deps);
    static QCoro::Task<std::optional<RuAppsRecomputeOutcome>>
    recomputeFor(QPointer<RuAppsSheetModel> self, RuAppsBypassNotifier& list, AppLocalizations texts);

    RuAppsSheetModelDeps _deps;
    RuAppsInstalledList& _installed;
    AppLocalizations _texts;
    QString _search;
    bool _busy = false;
    QList<InstalledApp> _picked;
};

} // namespace orbvane
