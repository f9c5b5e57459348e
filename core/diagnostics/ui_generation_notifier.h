#pragma once

#include "core/util/value_notifier.h"

namespace orbvane {

// The number under which the app's view tree is built: a raise throws the
// whole tree away and builds it afresh. Only grows.
class UiGenerationNotifier : public ValueNotifier<qint64> {
public:
    explicit UiGenerationNotifier(QObject* parent = nullptr);

    void raise();
};

} // namespace orbvane
