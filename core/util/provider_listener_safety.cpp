#include "core/util/provider_listener_safety.h"

namespace orbvane {

void ProviderListenerSafety::afterProviderFlush(QObject* state, std::function<void()> callback)
{
    if (!state)
        return;
    // A queued call whose context object is gone is dropped by Qt.
    QMetaObject::invokeMethod(state, std::move(callback), Qt::QueuedConnection);
}

} // namespace orbvane
