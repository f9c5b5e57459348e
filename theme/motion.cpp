/*
 * Cuts a requested duration to 0 while the shared hold count is not zero.
 */
#include "theme/motion.h"

namespace orbvane {

int& Motion::holds()
{
    static int count = 0;
    return count;
}

bool Motion::animationsEnabled()
{
    return holds() == 0;
}

int Motion::duration(int ms)
{
    return animationsEnabled() ? ms : 0;
}

} // namespace orbvane
