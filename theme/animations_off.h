#pragma once

namespace orbvane {

// Turns the kit's animations off for as long as it lives (a test, a
// screenshot session); they run again once the last one is gone, so one
// test cannot leave them off, or on, for the next. Made and destroyed on
// the GUI thread.
class AnimationsOff {
public:
    AnimationsOff();
    ~AnimationsOff();
    AnimationsOff(const AnimationsOff&) = delete;
    AnimationsOff& operator=(const AnimationsOff&) = delete;
};

} // namespace orbvane
