/*
 * Holds the context by reference and by default opens nothing by name.
 */
#include "features/screens/screen.h"

namespace orbvane {

Screen::Screen(const ScreenContext& context, QWidget* parent) : QWidget(parent), _context(context) {}

bool Screen::open(const QString&)
{
    return false;
}

} // namespace orbvane
