#pragma once

namespace orbvane {

// The playback library reads numbers with the C library: it refuses to
// start unless LC_NUMERIC is "C", which the application object's own
// locale set-up changes. Called once the application object exists.
void prepareMediaKit();

} // namespace orbvane
