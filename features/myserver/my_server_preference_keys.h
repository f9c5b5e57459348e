#pragma once

#include "core/storage/preference_key.h"

namespace orbvane::prefkeys {

// The my-server page's groups, as the user left them (unscoped).
inline const PreferenceKey<bool> kMyServerOpenClient{"orbvane.myserver.open.client.v1", true};
inline const PreferenceKey<bool> kMyServerOpenVless{"orbvane.myserver.open.vless.v1", false};
inline const PreferenceKey<bool> kMyServerOpenWg{"orbvane.myserver.open.wg.v1", false};

} // namespace orbvane::prefkeys
