/*
 * Builds the preference notifiers in one place from the services they share. Each one gets the
 * routing repository; the language also gets the billing service, the three runner flags the
 * platform channel, and the two per-slot switches the active slot's notifier. They do not refer to
 * one another.
 */
#include "features/preferences/app_preference_notifiers.h"

#include "features/preferences/app_locale_notifier.h"
#include "features/preferences/app_theme_mode_notifier.h"
#include "features/preferences/auto_connect_on_launch_notifier.h"
#include "features/preferences/launch_minimized_notifier.h"
#include "features/preferences/launch_on_boot_notifier.h"
#include "features/preferences/remote_access_auto_start_notifier.h"
#include "features/preferences/show_notification_notifier.h"

namespace orbvane {

AppPreferenceNotifiers::AppPreferenceNotifiers(RoutingRepository& routing, BillingApiService& billing,
                                               VpnPlatformChannel& channel, ActiveSlotIdNotifier& activeSlotId)
    : _appThemeMode(std::make_unique<AppThemeModeNotifier>(routing)),
      _appLocale(std::make_unique<AppLocaleNotifier>(routing, billing)),
      _showNotification(std::make_unique<ShowNotificationNotifier>(routing, channel)),
      _launchMinimized(std::make_unique<LaunchMinimizedNotifier>(routing, channel)),
      _launchOnBoot(std::make_unique<LaunchOnBootNotifier>(routing, channel)),
      _autoConnectOnLaunch(std::make_unique<AutoConnectOnLaunchNotifier>(routing, activeSlotId)),
      _remoteAccessAutoStart(std::make_unique<RemoteAccessAutoStartNotifier>(routing, activeSlotId))
{
}

// Defaulted here and not in the header, because deleting the notifiers through unique_ptr needs
// their complete types, which the includes above supply.
AppPreferenceNotifiers::~AppPreferenceNotifiers() = default;

} // namespace orbvane
