#pragma once

#include <functional>

namespace orbvane {

// The current page's answer to Back: a page that handles Back itself (the
// file manager inside a sub-folder) puts its handler here while it is shown
// and clears it when it goes; the shell asks it before navigating.
struct AppBackHandlerSlot {
    // True when the page consumed the Back request.
    std::function<bool()> handler;
};

} // namespace orbvane
