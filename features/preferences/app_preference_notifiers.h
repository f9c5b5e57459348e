/*
 * Owns one notifier for each app preference and hands them out by reference. The constructor
 * builds them all at once, so an accessor has no empty case to handle. The notifiers live exactly
 * as long as this object, and so do the references it gives out.
 */
#pragma once

#include <memory>

namespace orbvane {

// Forward declarations are enough here, since the class holds only pointers and references to
// these types; code that uses a notifier includes that notifier's own header.
class ActiveSlotIdNotifier;
class AppLocaleNotifier;
class AppThemeModeNotifier;
class AutoConnectOnLaunchNotifier;
class BillingApiService;
class LaunchMinimizedNotifier;
class LaunchOnBootNotifier;
class RemoteAccessAutoStartNotifier;
class RoutingRepository;
class ShowNotificationNotifier;
class VpnPlatformChannel;

// The app's preferences the settings change, each a notifier over its
// stored value (the per-slot ones follow the active slot). The arguments
// must outlive it.
class AppPreferenceNotifiers {
public:
    AppPreferenceNotifiers(RoutingRepository& routing, BillingApiService& billing, VpnPlatformChannel& channel,
                           ActiveSlotIdNotifier& activeSlotId);
    ~AppPreferenceNotifiers();
    // Not copyable, so each notifier has one owner and references to it stay unambiguous.
    AppPreferenceNotifiers(const AppPreferenceNotifiers&) = delete;
    AppPreferenceNotifiers& operator=(const AppPreferenceNotifiers&) = delete;

    // The accessors return the owned object itself, so a change made through one is seen by
    // everyone connected to that notifier.
    AppThemeModeNotifier& appThemeMode() { return *_appThemeMode; }
    AppLocaleNotifier& appLocale() { return *_appLocale; }
    ShowNotificationNotifier& showNotification() { return *_showNotification; }
    LaunchMinimizedNotifier& launchMinimized() { return *_launchMinimized; }
    LaunchOnBootNotifier& launchOnBoot() { return *_launchOnBoot; }
    AutoConnectOnLaunchNotifier& autoConnectOnLaunch() { return *_autoConnectOnLaunch; }
    RemoteAccessAutoStartNotifier& remoteAccessAutoStart() { return *_remoteAccessAutoStart; }

private:
    // Declared in the order of construction.
    std::unique_ptr<AppThemeModeNotifier> _appThemeMode;
    std::unique_ptr<AppLocaleNotifier> _appLocale;
    std::unique_ptr<ShowNotificationNotifier> _showNotification;
    std::unique_ptr<LaunchMinimizedNotifier> _launchMinimized;
    std::unique_ptr<LaunchOnBootNotifier> _launchOnBoot;
    std::unique_ptr<AutoConnectOnLaunchNotifier> _autoConnectOnLaunch;
    std::unique_ptr<RemoteAccessAutoStartNotifier> _remoteAccessAutoStart;
};

} // namespace orbvane
