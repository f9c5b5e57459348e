#pragma once

#include <chrono>

namespace orbvane {

// A page whose content comes after it is shown (a listing read off the
// event loop, a document rendered on a worker, a picture decoded ahead)
// says whether that is still under way, so a picture of the screen or a
// test waits for it instead of sleeping. Implemented by the page's widget.
class PageWork {
public:
    virtual ~PageWork() = default;
    virtual bool pageWorkPending() const = 0;
};

// Whether a visible widget of the application still has page work pending.
bool pageWorkPending();

// Runs the event loop until no visible widget has page work pending, at
// most LIMIT; false when the limit ended it.
bool settlePageWork(std::chrono::milliseconds limit);

} // namespace orbvane
