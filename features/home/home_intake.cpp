/*
 * Completes both intake tasks at once, without taking anything in.
 */
#include "features/home/home_intake.h"

namespace orbvane {

QCoro::Task<void> HomeIntake::consumeSharedItems()
{
    co_return;
}

QCoro::Task<void> HomeIntake::consumeOverlayAction()
{
    co_return;
}

} // namespace orbvane
