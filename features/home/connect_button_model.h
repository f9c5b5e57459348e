#pragma once

#include "core/models/server.h"
#include "core/vpn/vpn_state.h"

#include <QString>

#include <optional>

namespace orbvane {

// What the home screen's connect button shows for a displayed state, the
// stored servers, the selected server, whether the default is an automatic
// or group choice, and whether a connect or disconnect of the screen runs.
class ConnectButtonModel {
public:
    enum class Style { filled, tonal };
    enum class Icon { power, pause, spinner };

    ConnectButtonModel(VpnState state, const ServerList& servers, const std::optional<Server>& selected, bool automatic,
                       bool busy);

    Style style() const { return _style; }
    Icon icon() const { return _icon; }
    // "homeDisconnect", "homeConnect" or "fsLinkConnecting" ("Connecting…").
    const QString& labelKey() const { return _labelKey; }
    bool enabled() const { return _enabled; }
    // A tap disconnects (connected, paused); else it runs the connect.
    bool disconnects() const { return _style == Style::tonal; }
    bool spinner() const { return _icon == Icon::spinner; }
    // The "Cancel connection" button under it.
    bool cancel() const { return _cancel; }
    // "homeAddServerHint", "homeSelectServerAbove" or empty.
    const QString& hintKey() const { return _hintKey; }
    // The paused note ("homePaused") under the button.
    bool pausedNote() const { return _pausedNote; }

private:
    Style _style = Style::filled;
    Icon _icon = Icon::power;
    QString _labelKey;
    bool _enabled = false;
    bool _cancel = false;
    QString _hintKey;
    bool _pausedNote = false;
};

} // namespace orbvane
