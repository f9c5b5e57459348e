#pragma once

#include "core/util/value_notifier.h"
#include "core/vpn/installed_app.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace orbvane {

class VpnPlatformChannel;

// The runner's list of applications as a page shows it: loading, the list,
// or the failure's text.
struct InstalledAppsState {
    bool loading = true;
    QList<InstalledApp> apps{};
    // The failure of the newest request; a missing handler is an empty list.
    std::optional<QString> error{};

    friend bool operator==(const InstalledAppsState&, const InstalledAppsState&) = default;
};

// Asks the runner for its applications ("getInstalledApps"). A request
// started while another runs takes its place: the older answer, whenever
// it comes, is dropped, so a late answer for the other include-system flag
// never replaces the newer list. Lives on the event loop.
class InstalledAppsLoader : public ValueNotifier<InstalledAppsState> {
public:
    explicit InstalledAppsLoader(VpnPlatformChannel& channel, QObject* parent = nullptr);

    // Starts a request; the state shows loading until its answer. The task
    // ends with it (the page need not await it).
    QCoro::Task<void> load(bool includeSystem);

    // Whether APP's lower-cased name or package name holds LOWERQUERY (an
    // empty query keeps every application).
    static bool matches(const InstalledApp& app, const QString& lowerQuery);
    // The text a failure shows: an application error's message, else the
    // exception's own text.
    static QString errorText(const std::exception_ptr& error);

private:
    QCoro::Task<void> fetch(bool includeSystem, quint64 request);

    VpnPlatformChannel& _channel;
    quint64 _newest = 0;
};

} // namespace orbvane
