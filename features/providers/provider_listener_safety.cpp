#include "features/providers/provider_listener_safety.h"

#include <QTimer>

namespace orbvane {

void afterProviderFlush(QObject& screen, std::function<void()> callback)
{
    // The context object cancels the call when the screen is destroyed.
    QTimer::singleShot(0, &screen, std::move(callback));
}

} // namespace orbvane
