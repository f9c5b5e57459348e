#pragma once

namespace orbvane {

// How long the kit's animations run. While an AnimationsOff lives (tests,
// screenshots) they are off, so every change shows at once and a grab
// never catches a frame in between.
class Motion {
public:
    static bool animationsEnabled();
    // `ms` while animations run, 0 when they are off.
    static int duration(int ms);

    // The theme change cross-fade.
    static constexpr int themeChangeMs = 200;
    // Short state changes: a switch thumb, a snack bar sliding in.
    static constexpr int shortMs = 150;
    // A bottom sheet or dialog coming in.
    static constexpr int mediumMs = 250;

private:
    friend class AnimationsOff;
    // How many AnimationsOff live now.
    static int& holds();
};

} // namespace orbvane
