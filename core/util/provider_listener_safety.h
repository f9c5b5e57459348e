#pragma once

#include <QObject>

#include <functional>

namespace orbvane {

// For a screen's reaction to a notifier change made from inside the change
// itself: the reaction runs once the current update has finished, and only
// while the screen (`state`, usually the screen's widget) still exists.
class ProviderListenerSafety {
public:
    static void afterProviderFlush(QObject* state, std::function<void()> callback);
};

} // namespace orbvane
