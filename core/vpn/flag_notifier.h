#pragma once

#include "core/util/value_notifier.h"

namespace orbvane {

// A flag screens set and read while the run lasts; not stored.
class FlagNotifier : public ValueNotifier<bool> {
public:
    explicit FlagNotifier(QObject* parent = nullptr);

    void set(bool value);
};

} // namespace orbvane
