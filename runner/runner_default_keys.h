#pragma once

#include "core/storage/preference_key.h"

#include <QString>

#include <optional>

// Every key of the runner's own settings file (RunnerDefaults), with the
// type of its value and what an absent key reads as. A new one is one line
// here, read and written through RunnerDefaults' value()/setValue().
namespace orbvane::runnerkeys {

inline const PreferenceKey<bool> kLaunchMinimized{"orbvane_launch_minimized"};
// The main window's place and size: "x,y,width,height".
inline const PreferenceKey<std::optional<QString>> kWindowGeometry{"orbvane_window_geometry"};
// The last state mirrored to the sibling tray utility, for its next start.
inline const PreferenceKey<std::optional<QString>> kTallowickTrayState{"orbvane_tallowick_tray_state"};

} // namespace orbvane::runnerkeys
