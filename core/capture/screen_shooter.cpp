/*
 * Answers every capture request with no path, taking no picture.
 */
#include "core/capture/screen_shooter.h"

namespace orbvane {

QCoro::Task<std::optional<QString>> ScreenShooter::capture(QString /*root*/)
{
    co_return std::nullopt;
}

} // namespace orbvane
