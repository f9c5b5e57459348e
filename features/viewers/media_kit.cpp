/*
 * Resets just the numeric locale category; other categories keep their settings.
 */
#include "features/viewers/media_kit.h"

#include <clocale>

namespace orbvane {

void prepareMediaKit()
{
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace orbvane
