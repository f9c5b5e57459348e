#pragma once

#include "core/util/future_provider.h"
#include "core/vpn/installed_app.h"

#include <QList>

#include <memory>

namespace orbvane {

class VpnPlatformChannel;

// The installed applications as the Russian apps section shows them: the
// platform's list without system apps, read once when first asked, sorted
// by application name (compared lower-cased).
using RuAppsInstalledList = FutureProvider<QList<InstalledApp>>;

std::unique_ptr<RuAppsInstalledList> makeRuAppsInstalledList(VpnPlatformChannel& channel);

} // namespace orbvane
