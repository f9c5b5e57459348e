#pragma once

#include "core/selfserver/self_server_state.h"
#include "features/account/shown_text.h"
#include "features/myserver/my_server_rules.h"
#include "l10n/app_localizations.h"

#include <optional>

namespace orbvane {

// An own server's power card: the status line, the error under it and the
// Start or Stop button.
struct OwnServerPowerView {
    ShownText status;
    StatusRole colour = StatusRole::muted;
    std::optional<ShownText> error;
    ShownText button;
    // The button stops the server (a stop icon); else it starts it.
    bool stops = false;
    bool enabled = true;

    friend bool operator==(const OwnServerPowerView&, const OwnServerPowerView&) = default;

    template <typename Params>
    static OwnServerPowerView of(const OwnServerState<Params>& state, const AppLocalizations& texts)
    {
        return build(state.run, state.error, state.busy, texts);
    }
    static OwnServerPowerView build(SelfServerRunState run, std::optional<SelfServerError> error, bool busy,
                                    const AppLocalizations& texts);
};

// A catalogue text under its KEY.
ShownText catalogueText(const AppLocalizations& texts, const char* key);

} // namespace orbvane
