/*
 * Asks the platform channel for the installed applications and publishes the progress and result
 * as a state. load() takes a new request number and publishes loading at once; fetch() then waits
 * and publishes its answer only if that number is still the newest.
 */
#include "features/routing/installed_apps_loader.h"

#include "core/util/app_error.h"
#include "core/vpn/vpn_platform_channel.h"

#include <QPointer>

namespace orbvane {

InstalledAppsLoader::InstalledAppsLoader(VpnPlatformChannel& channel, QObject* parent)
    : ValueNotifier({}, parent), _channel(channel)
{
}

QCoro::Task<void> InstalledAppsLoader::load(bool includeSystem)
{
    const quint64 request = ++_newest;
    // Starts from a copy of the current state, so the earlier list stays in apps while the new
    // request runs.
    InstalledAppsState loading = state();
    loading.loading = true;
    loading.error.reset();
    publish(std::move(loading));
    return fetch(includeSystem, request);
}

QCoro::Task<void> InstalledAppsLoader::fetch(bool includeSystem, quint64 request)
{
    QPointer<InstalledAppsLoader> self(this);
    InstalledAppsState answer{.loading = false};
    try {
        auto asking = _channel.getInstalledApps(includeSystem);
        answer.apps = co_await std::move(asking);
    } catch (...) {
        // Whatever the request throws becomes text in the state, so a failed request does not
        // leave the task as an exception.
        answer.error = errorText(std::current_exception());
    }
    // With requests 1 and 2 running, answer 1 finds _newest at 2 and ends here; the state goes on
    // showing loading until answer 2 comes.
    if (!self || request != self->_newest)
        co_return;
    self->publish(std::move(answer));
}

bool InstalledAppsLoader::matches(const InstalledApp& app, const QString& lowerQuery)
{
    // The query must already be in lower case: "Mail" would match nothing, because both names are
    // lowered and the comparison is case-sensitive.
    return lowerQuery.isEmpty() || app.appName.toLower().contains(lowerQuery) ||
           app.packageName.toLower().contains(lowerQuery);
}

QString InstalledAppsLoader::errorText(const std::exception_ptr& error)
{
    // Rethrowing recovers the type behind the pointer, which must not be null. AppError is tried
    // first so that its own message() is used.
    try {
        std::rethrow_exception(error);
    } catch (const AppError& appError) {
        return appError.message();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace orbvane
