#pragma once

#include "core/util/value_notifier.h"
#include "features/preferences/theme_mode.h"

#include <QCoroTask>

namespace orbvane {

class RoutingRepository;

// The theme mode the user picked; a stored text other than "light" or
// "dark" reads as system.
class AppThemeModeNotifier : public ValueNotifier<ThemeMode> {
public:
    explicit AppThemeModeNotifier(RoutingRepository& repository, QObject* parent = nullptr);

    QCoro::Task<void> set(ThemeMode mode);

private:
    RoutingRepository& _repository;
};

} // namespace orbvane
