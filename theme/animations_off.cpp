/*
 * Raises the Motion::holds() count on construction and lowers it on destruction.
 */
#include "theme/animations_off.h"

#include "theme/motion.h"

namespace orbvane {

AnimationsOff::AnimationsOff()
{
    ++Motion::holds();
}

AnimationsOff::~AnimationsOff()
{
    --Motion::holds();
}

} // namespace orbvane
