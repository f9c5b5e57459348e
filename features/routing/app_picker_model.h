#pragma once

#include "core/util/value_notifier.h"
#include "core/vpn/installed_app.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

namespace orbvane {

class InstalledAppsLoader;
class VpnPlatformChannel;

// One checkbox row of the app picker.
struct AppPickerRow {
    QString packageName;
    QString appName;
    bool checked = false;

    friend bool operator==(const AppPickerRow&, const AppPickerRow&) = default;
};

// What the app picker sheet shows.
struct AppPickerView {
    enum class Body { loading, error, empty, list };

    Body body = Body::loading;
    // The spinner's words, the failure's row or "Nothing found".
    QString text{};
    // "Selected: N".
    QString selected{};
    // "Deselect all" shows (something is selected).
    bool deselectAll = false;
    QList<AppPickerRow> rows{};
    QString search{};

    friend bool operator==(const AppPickerView&, const AppPickerView&) = default;
};

// The logic of the split-tunnelling app picker: every application the
// runner reports (system ones too), after those picked from disk in this
// sheet (newest first), filtered by the search; a selection kept in the
// order of ticking, seeded with the stored packages. Packages not in the
// list stay selected. selection() is what Done hands back; nothing reaches
// the record before it. Lives on the event loop.
class AppPickerModel : public ValueNotifier<AppPickerView> {
public:
    AppPickerModel(VpnPlatformChannel& channel, QStringList packages, AppLocalizations texts,
                   QObject* parent = nullptr);

    // The sheet opened (or Retry): asks for the applications.
    QCoro::Task<void> load();
    void setSearch(const QString& text);
    void setChecked(const QString& packageName, bool checked);
    void deselectAll();
    // "Add from computer": the runner's open panel; a picked application is
    // listed first once and selected. A cancelled panel or a failure changes
    // nothing.
    QCoro::Task<void> pickFromDisk();
    // The selection in insertion order: what Done returns.
    const QStringList& selection() const { return _selected; }

private:
    void rebuild();

    VpnPlatformChannel& _channel;
    AppLocalizations _texts;
    InstalledAppsLoader* _apps;
    QStringList _selected;
    QList<InstalledApp> _picked;
    QString _search;
};

} // namespace orbvane
