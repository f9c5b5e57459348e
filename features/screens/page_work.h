#pragma once

namespace orbvane {

// A page whose content comes after it is shown (a listing read off the
// event loop, a document rendered on a worker, a picture decoded ahead)
// says whether that is still under way, so a picture of the screen or a
// test waits for it instead of sleeping (test::settlePageWork). Implemented
// by the page's widget.
class PageWork {
public:
    virtual ~PageWork() = default;
    virtual bool pageWorkPending() const = 0;
};

} // namespace orbvane
