/*
 * Wires the platform's application query to a provider that runs the reading coroutine on demand
 * and hands on its sorted result.
 */
#include "features/routing/ru_apps_installed_list.h"

#include "core/vpn/vpn_platform_channel.h"

#include <algorithm>

namespace orbvane {
namespace {

QCoro::Task<QList<InstalledApp>> readSorted(VpnPlatformChannel& channel)
{
    auto reading = channel.getInstalledApps(false);
    QList<InstalledApp> apps = co_await std::move(reading);
    // Names that are equal once lower-cased keep the order the channel gave them.
    std::stable_sort(apps.begin(), apps.end(), [](const InstalledApp& a, const InstalledApp& b) {
        return a.appName.toLower() < b.appName.toLower();
    });
    co_return apps;
}

} // namespace

std::unique_ptr<RuAppsInstalledList> makeRuAppsInstalledList(VpnPlatformChannel& channel)
{
    // CHANNEL is captured by reference, so it must outlive the provider.
    return std::make_unique<RuAppsInstalledList>([&channel] { return readSorted(channel); });
}

} // namespace orbvane
