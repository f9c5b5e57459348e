#include "features/preferences/app_theme_mode_notifier.h"

#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/util/log_categories.h"

namespace orbvane {
namespace {

// A stored value of another type than text reads as system, like an
// unknown text.
ThemeMode storedThemeMode(RoutingRepository& repository)
{
    try {
        return themeModeFromText(repository.getThemeMode());
    } catch (const PreferenceTypeError& error) {
        qCWarning(lcApp, "theme preference ignored: %s", error.what());
        return ThemeMode::system;
    }
}

} // namespace

AppThemeModeNotifier::AppThemeModeNotifier(RoutingRepository& repository, QObject* parent)
    : ValueNotifier(storedThemeMode(repository), parent), _repository(repository)
{
}

QCoro::Task<void> AppThemeModeNotifier::set(ThemeMode mode)
{
    auto storing = _repository.setThemeMode(themeModeText(mode));
    co_await storing;
    publish(mode);
}

} // namespace orbvane
