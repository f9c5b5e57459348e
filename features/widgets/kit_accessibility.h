#pragma once

namespace orbvane {

// Tells assistive technology what the kit's self-drawn controls are: list
// items and switch tiles, the segmented selector and its options, progress
// indicators with their value, dialogs under their titles, and the
// navigation bar and rail as a list of page tabs. The kit's widgets install
// it as they are made; installing again does nothing.
class KitAccessibility {
public:
    static void install();
};

} // namespace orbvane
