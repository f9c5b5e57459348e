#pragma once

#include "core/util/value_notifier.h"

namespace orbvane {

// A counter whose every step asks a screen to start over (the file manager
// goes back to its root folder when its tab is chosen again); 0 at start.
class ResetTickNotifier : public ValueNotifier<int> {
public:
    explicit ResetTickNotifier(QObject* parent = nullptr);

    void advance();
};

} // namespace orbvane
