/*
 * Starts the number at 0; each raise publishes the current state plus one.
 */
#include "core/diagnostics/ui_generation_notifier.h"

namespace orbvane {

UiGenerationNotifier::UiGenerationNotifier(QObject* parent) : ValueNotifier<qint64>(0, parent) {}

void UiGenerationNotifier::raise()
{
    publish(state() + 1);
}

} // namespace orbvane
