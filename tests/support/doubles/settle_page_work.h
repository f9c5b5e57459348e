#pragma once

#include <chrono>

namespace orbvane::test {

// Whether a visible widget of the application still has page work pending
// (PageWork).
bool pageWorkPending();

// Runs the event loop until no visible widget has page work pending, at
// most LIMIT; false when the limit ended it. The tests' and the devtool's
// wait before they read or picture a page; the app never waits so.
bool settlePageWork(std::chrono::milliseconds limit);

} // namespace orbvane::test
